/*
 * Stores the process-wide table of component types and enumeration names, and looks types up by
 * C++ type or by scene-data name. Add creates an entry that its caller then fills; the first
 * lookup, or FinalizeAll, merges in the base types' fields and operations. Register every type
 * before any lookup, because a completed type is not merged again and would miss a base added
 * later.
 */
#include "engine/scene/Registry.h"

#include <algorithm>
#include <map>
#include <memory>

namespace Platform {
namespace {

struct RegistryState {
    // Held by pointer so that each TypeInfo keeps its address as the vector grows; both maps and
    // the builders refer to it.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::map<std::type_index, TypeInfo*> byType;
    std::map<std::string, TypeInfo*, std::less<>> byName;
    std::map<std::type_index, std::vector<std::pair<std::string, int>>> enums;
};

RegistryState& State() {
    // Created on first use, so static initialisers in any order can register types.
    static RegistryState s;
    return s;
}

// Base fields and operations go first, as if declared at the top of the derived type.
void Finalize(TypeInfo& t) {
    if (t.finalized) return;
    t.finalized = true;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    for (auto& b : t.bases) {
        for (auto& bt : State().types) {
            if (bt->type != b) continue;
            // The base is completed first, so it brings along what it inherits itself. A base that
            // is not registered adds nothing.
            Finalize(*bt);
            fields.insert(fields.end(), bt->fields.begin(), bt->fields.end());
            ops.insert(ops.end(), bt->ops.begin(), bt->ops.end());
        }
    }
    fields.insert(fields.end(), t.fields.begin(), t.fields.end());
    ops.insert(ops.end(), t.ops.begin(), t.ops.end());
    t.fields = std::move(fields);
    t.ops = std::move(ops);
}

}  // namespace

Id CloneMap::MapObject(Id id) const {
    for (auto& [from, to] : objects)
        if (from == id) return to;
    // An id outside the copied tree stays as it is, so the copy refers to the same outside object.
    return id;
}

Id CloneMap::MapComponent(Id id) const {
    for (auto& [from, to] : components)
        if (from == id) return to;
    return id;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    // The first match wins, so a base's field hides a derived one of the same name.
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const TypeInfo* Registry::Find(const std::type_info& type) {
    auto& m = State().byType;
    auto it = m.find(std::type_index(type));
    if (it == m.end()) return nullptr;
    Finalize(*it->second);
    return it->second;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& m = State().byName;
    auto it = m.find(name);
    if (it == m.end()) return nullptr;
    Finalize(*it->second);
    return it->second;
}

void Registry::FinalizeAll() {
    for (auto& t : State().types) Finalize(*t);
}

TypeInfo& Registry::Add(std::string name, const std::type_info& type) {
    auto& types = State().types;
    // Checked before anything is stored, so a refused name leaves the table unchanged.
    if (State().byName.count(name)) throw std::logic_error("component type registered twice: " + name);
    types.push_back(std::make_unique<TypeInfo>());
    TypeInfo& t = *types.back();
    t.name = std::move(name);
    t.type = type;
    State().byType[t.type] = &t;
    State().byName[t.name] = &t;
    return t;
}

const std::vector<std::pair<std::string, int>>* Registry::EnumTable(const std::type_info& type) {
    auto& e = State().enums;
    auto it = e.find(type);
    return it == e.end() ? nullptr : &it->second;
}

void Registry::AddEnumTable(const std::type_info& type, std::vector<std::pair<std::string, int>> names) {
    // Registering an enumeration again replaces its names.
    State().enums[type] = std::move(names);
}

}  // namespace Platform
