/*
 * Throws the error for a handle dereferenced while it names nothing, giving the type the most
 * readable name available.
 */
#include "engine/core/Handle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/scene/Registry.h"

namespace Platform {

namespace {
[[noreturn]] void Throw(const std::string& name, const char* kind) {
    throw NullReferenceError("a reference to " + name + " was used while it names nothing (left unset, or its " +
                             kind + " destroyed)");
}
}  // namespace

void ThrowNullReference(const std::type_info& type) {
    // The scene data's name of a registered component type; else the C++ name, demangled.
    if (const TypeInfo* t = Registry::Find(type)) Throw(t->name, "component");
    int status = 0;
    // The demangled name is malloc'd, hence std::free as the deleter; it runs as the exception
    // leaves this function.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails, the raw type name is used, so the error is still thrown.
    Throw(status == 0 && demangled ? demangled.get() : type.name(), "component");
}

void ThrowNullObjectReference() { Throw("GameObject", "object"); }

}  // namespace Platform
