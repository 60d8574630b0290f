/*
 * Calls a Java class defined in C++ through the bridge's caller side, and checks that results and
 * failures arrive as Java would deliver them. RegisterExampleClass puts the class into the running
 * application's registry, so a test creates its TestApp first, then registers, and only then makes
 * a JavaClass or JavaObject. The C++ types of the arguments and of the requested result form a
 * signature, and a call succeeds only if a registered method has that signature. Calls also go the
 * other way, from the class into a listener proxy.
 */
#include "engine/java/java_bridge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/testing/test_app.hpp"

namespace {

namespace java = engine::java;
namespace types = java::types;
using java::Arguments;
using java::JavaClass;
using java::JavaException;
using java::JavaObject;
using java::Value;

// Used both by the proxy and in the parameter types of the methods that take it; if the two
// differed, the listener would no longer fit their signatures.
constexpr const char* kListener = "com.example.Listener";

// The state behind an instance of the example class: its constructor makes one, and add works on
// it.
class Counter final : public java::Object {
public:
    explicit Counter(std::int64_t start) : Object("com.example.Counter"), count(start) {}
    std::int64_t count;
};

// Answers "onEvent"(String) with the text's length.
class LengthListener final : public java::Proxy {
public:
    LengthListener() : Proxy(kListener) {
        // Reads the first argument without checking the count, so a caller must pass one string.
        // The length is in bytes.
        Implement("onEvent", [](const Arguments& arguments) {
            return Value(static_cast<std::int32_t>(arguments[0].AsString().size()));
        });
    }
};

// A small Java class: statics over every boxed type, a constructor, an instance method, a
// method that calls a listener back, and methods that fail the way Java methods do.
void RegisterExampleClass() {
    auto example = std::make_shared<java::ClassDefinition>("com.example.Example");
    // The parameter list and result type here are what a caller's C++ types must match, and the
    // body reads its arguments by the same positions.
    example->Static(
        "describe",
        {types::String(), types::Boolean(), types::Int(), types::Long(), types::Float(), types::StringArray()},
        types::String(), [](const Arguments& a) {
            std::string joined;
            for (const auto& entry : a[5].AsStringArray()) joined += entry;
            return Value(a[0].AsString() + (a[1].AsBoolean() ? "+" : "-") + std::to_string(a[2].AsInt()) + "/" +
                         std::to_string(a[3].AsLong()) + "/" + std::to_string(a[4].AsFloat()) + "/" + joined);
        });
    // A null result is declared as a string array, so the caller decides by its result type
    // whether null is acceptable.
    example->Static("nothing", {}, types::StringArray(), [](const Arguments&) { return Value(nullptr); });
    // Hands the text on to the listener and returns its answer, so one call crosses the bridge in
    // both directions.
    example->Static("ask", {types::Object(kListener), types::String()}, types::Int(),
                    [](const Arguments& a) { return a[0].AsObject()->Invoke("onEvent", {a[1]}, types::Int()); });
    // Invokes a method that LengthListener does not implement, so the failure starts in the proxy
    // and has to pass through this method to the caller.
    example->Static("askMissing", {types::Object(kListener)}, types::Void(),
                    [](const Arguments& a) { return a[0].AsObject()->Invoke("onOther", {}, types::Void()); });
    // The body only throws, so the result type is written out; it would otherwise be deduced as
    // void.
    example->Static("fail", {}, types::Void(), [](const Arguments&) -> Value {
        throw JavaException("java.lang.IllegalStateException", "not now");
    });
    // Throws an ordinary C++ exception, which the caller must see as a java.lang.RuntimeException
    // with the same text.
    example->Static("crash", {}, types::Void(), [](const Arguments&) -> Value { throw std::out_of_range("index 3"); });
    example->Constructor<Counter>({types::Long()},
                                  [](const Arguments& a) { return std::make_shared<Counter>(a[0].AsLong()); });
    // Changes the instance and returns the new total, so successive calls on one object build on
    // each other.
    example->Method<Counter>("add", {types::Int()}, types::Long(), [](Counter& self, const Arguments& a) {
        self.count += a[0].AsInt();
        return Value(self.count);
    });
    java::ClassRegistry::Register(std::move(example));
}

TEST(JavaBridge, StaticAndInstanceCallsCarryEveryBoxedTypeAndTypedResults) {
    engine::testing::TestApp app;
    RegisterExampleClass();
    const JavaClass example("com.example.Example");
    // The literals choose the signature: 7 is an int, while the shifted value has to be
    // std::int64_t to match the long. True gives "+", 1 << 40 is 1099511627776, std::to_string
    // writes 0.5 with six decimals, and the array entries are joined to "xy".
    EXPECT_EQ(example.CallStatic<std::string>("describe", "a", true, 7, std::int64_t{1} << 40, 0.5f,
                                              std::vector<std::string>{"x", "y"}),
              "a+7/1099511627776/0.500000/xy");
    // A null array reaches the caller as none, never as an empty list.
    EXPECT_EQ(example.CallStatic<std::optional<std::vector<std::string>>>("nothing"), std::nullopt);
    EXPECT_EQ(example.CallStatic<std::int32_t>("ask", std::make_shared<LengthListener>(), "four"), 4);

    const JavaObject counter("com.example.Example", std::int64_t{10});
    // Starting from 10, adding 5 gives 15 and the next call's -1 gives 14, so both calls reached
    // the same Counter.
    EXPECT_EQ(counter.Call<std::int64_t>("add", 5), 15);
    EXPECT_EQ(counter.Call<std::int64_t>("add", -1), 14);
}

TEST(JavaBridge, EveryFailureReachesTheCallerAsAJavaException) {
    engine::testing::TestApp app;
    RegisterExampleClass();
    const JavaClass example("com.example.Example");
    const JavaObject counter("com.example.Example", std::int64_t{0});
    const struct {
        const char* kind;
        std::function<void()> call;
        const char* javaClass;
        const char* message;
    } cases[] = {
        {"missing class", [] { JavaClass("com.example.Nowhere"); }, "java.lang.ClassNotFoundException",
         "com.example.Nowhere"},
        {"missing static method", [&] { example.CallStatic("absent"); }, "java.lang.NoSuchMethodError",
         "no static method with name='absent' signature='()V' in class com.example.Example"},
        {"wrong argument type", [&] { example.CallStatic<std::int32_t>("ask", std::make_shared<LengthListener>(), 4); },
         "java.lang.NoSuchMethodError", "signature='(Lcom/example/Listener;I)I'"},
        {"wrong result type", [&] { example.CallStatic<bool>("nothing"); }, "java.lang.NoSuchMethodError",
         "signature='()Z'"},
        {"null where a value is needed", [&] { example.CallStatic<std::vector<std::string>>("nothing"); },
         "java.lang.NullPointerException", "java.lang.String[]"},
        {"missing instance method", [&] { counter.Call("reset"); }, "java.lang.NoSuchMethodError",
         "no method with name='reset'"},
        {"missing constructor", [] { JavaObject("com.example.Example", "ten"); }, "java.lang.NoSuchMethodError",
         "no constructor with name='<init>' signature='(Ljava/lang/String;)V'"},
        {"exception thrown by the method", [&] { example.CallStatic("fail"); }, "java.lang.IllegalStateException",
         "not now"},
        {"C++ error inside the method", [&] { example.CallStatic("crash"); }, "java.lang.RuntimeException", "index 3"},
        {"proxy lacks the method", [&] { example.CallStatic("askMissing", std::make_shared<LengthListener>()); },
         "java.lang.NoSuchMethodError", "does not implement 'onOther'"},
        {"call on a null object", [] { JavaObject::Wrap(nullptr).Call("add", 1); }, "java.lang.NullPointerException",
         "'add'"},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.kind);
        try {
            failure.call();
            ADD_FAILURE() << "no exception";
        } catch (const JavaException& error) {
            EXPECT_EQ(error.javaClass(), failure.javaClass);
            // Only a part is compared, since some rows give just the telling piece of a longer
            // message.
            EXPECT_NE(error.message().find(failure.message), std::string::npos) << error.message();
            EXPECT_EQ(std::string(error.what()), error.javaClass() + ": " + error.message());
        }
    }
}

// The inner scope ends the first application before the second starts, so a registration that
// outlived its application would show up here.
TEST(JavaBridge, ClassesBelongToTheApplicationThatRegisteredThem) {
    {
        engine::testing::TestApp app;
        RegisterExampleClass();
        EXPECT_TRUE(java::ClassRegistry::IsRegistered("com.example.Example"));
    }
    engine::testing::TestApp next;
    EXPECT_FALSE(java::ClassRegistry::IsRegistered("com.example.Example"));
    EXPECT_THROW(JavaClass("com.example.Example"), JavaException);
}

}  // namespace
