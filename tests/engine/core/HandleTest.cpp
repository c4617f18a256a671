// Handles used while they name nothing (unset, or their object destroyed) fail with a message
// naming the type they were for, instead of reaching through a null pointer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

// The default of 7 gives the test a known value to read through the handle while the component is
// alive.
struct HandleProbe : Component {
    int value = 7;
};
SG_REGISTER_COMPONENT(HandleProbe, [](auto&) {});
// Left without SG_REGISTER_COMPONENT, so the last case checks that the failure message still names
// a type that was never registered.
struct UnregisteredProbe : Component {};

TEST(Handles, UsingANullHandleFailsNamingItsType) {
    Log::Console(false);
    Engine engine;
    GameObject& o = engine.CreateObject("o");
    Ref<HandleProbe> probe(o.AddComponent<HandleProbe>());
    ObjRef object(o);
    EXPECT_EQ(probe->value, 7);
    EXPECT_EQ(object->Name(), "o");
    // Destroys at once, with no frame run, so both handles are already stale when the cases below
    // use them; the reference o must not be touched after this.
    engine.DestroyImmediate(&o);

    // Each use is stored as a lambda and runs only inside the loop's try block, so its exception
    // is caught there.
    const struct {
        const char* what;
        std::function<void()> use;
        std::string names;
    } cases[] = {
        {"-> on a destroyed component", [&] { (void)probe->value; }, "reference to HandleProbe was used"},
        {"* on a destroyed component", [&] { (void)(*probe).value; }, "reference to HandleProbe was used"},
        {"-> on a destroyed object", [&] { (void)object->Name(); }, "reference to GameObject was used"},
        {"* on an unset object", [&] { (void)(*ObjRef()).Name(); }, "GameObject was used"},
        {"an unregistered type", [&] { (void)Ref<UnregisteredProbe>()->Enabled(); }, "UnregisteredProbe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand because the message text is checked too; an exception of another type
        // leaves the loop and fails the test.
        try {
            c.use();
            ADD_FAILURE() << "no failure";
        } catch (const NullReferenceError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.names));
        }
    }
    EXPECT_EQ(probe.Get(), nullptr);  // reading stays quiet
}

}  // namespace
