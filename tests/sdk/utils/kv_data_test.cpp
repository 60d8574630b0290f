/*
 * Exercises a key-value store that keeps its entries as text. Rows of CSV or the setters fill it,
 * and the typed getters parse the text when asked, returning the caller's default if the key is
 * absent or the text does not fit the type. JSON reads differ: the default stands in only for an
 * absent key, and broken text gives no node. Failed parses of CSV and JSON are also logged, so
 * those tests need a TestApp to capture the message.
 */
#include "sdk/utils/kv_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/testing/test_app.hpp"

using Tarvo::Core::DataManagement::KVData;

TEST(KVDataCsv, TakesKeyAndValueFromRowsOfFourOrMoreFields) {
    // The first field is the key and the third the value. Row b has only three fields and is
    // skipped, as is the blank line; the fifth field of the last row is ignored.
    const auto data = KVData::GetNewFromCSV("a,x,1,y\nb,x,2\n  spaced ,x, 42 ,y,extra\n\n");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data.size(), 2u);
    EXPECT_EQ(data->GetString("a", ""), "1");
    EXPECT_FALSE(data->HasKey("b"));
    // Fields are not trimmed, but integer parsing allows surrounding white space.
    EXPECT_EQ(data->GetString("  spaced ", ""), " 42 ");
    EXPECT_EQ(data->GetInt("  spaced ", 0), 42);
}

TEST(KVDataCsv, CarriageReturnStaysInTheFourthField) {
    // Lines are split at the line feed alone, so the fourth field is "y" plus a carriage return.
    // That field is not used, which leaves the values clean.
    const auto data = KVData::GetNewFromCSV("a,x,1,y\r\nb,x,2,y\r\n");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetString("a", ""), "1");
    EXPECT_EQ(data->GetString("b", ""), "2");
    EXPECT_EQ(data->data.size(), 2u);
}

TEST(KVDataCsv, RepeatedKeyFailsTheWholeParse) {
    engine::testing::TestApp app;
    // The rows before the repeated key are not kept either: the caller gets no data at all.
    EXPECT_FALSE(KVData::GetNewFromCSV("a,x,1,y\nb,x,2,y\na,x,3,y"));
    EXPECT_TRUE(app.LogContains("\"a\" occurs more than once"));
}

TEST(KVDataReads, ParseEachTypeOrFallBack) {
    KVData data;
    data.SetString("int", " -17 ");
    data.SetString("plus", "+8");
    data.SetString("big", "3000000000");
    data.SetString("word", "twelve");
    data.SetString("bool", "  tRUE ");
    data.SetString("grouped", "1,234.5");
    data.SetString("exp", "-2.5e3");
    data.SetString("huge", "1e300");
    data.SetString("inf", "-Infinity");
    data.SetString("empty", "");

    EXPECT_EQ(data.GetInt("int", 0), -17);
    EXPECT_EQ(data.GetInt("plus", 0), 8);
    EXPECT_EQ(data.GetInt("big", 7), 7);  // beyond 32 bits
    // The same text that is too large for GetInt is read in full here, so the range check belongs
    // to the getter and not to the entry.
    EXPECT_EQ(data.GetLong("big", 7), 3000000000LL);
    EXPECT_EQ(data.GetInt("word", 7), 7);
    // Group separators are refused for integers but accepted for floating point, where the same
    // entry reads as 1234.5.
    EXPECT_EQ(data.GetInt("grouped", 7), 7);
    EXPECT_EQ(data.GetInt("empty", 7), 7);
    EXPECT_EQ(data.GetInt("absent", 7), 7);

    // Case and surrounding white space do not matter.
    EXPECT_TRUE(data.GetBool("bool", false));
    // Asking with both defaults shows that the result is the default and not a conversion of -17.
    EXPECT_TRUE(data.GetBool("int", true));  // not a boolean text
    EXPECT_FALSE(data.GetBool("int", false));

    EXPECT_DOUBLE_EQ(data.GetDouble("grouped", 0), 1234.5);
    EXPECT_DOUBLE_EQ(data.GetDouble("exp", 0), -2500);
    EXPECT_FLOAT_EQ(data.GetFloat("int", 0), -17.0f);
    EXPECT_FLOAT_EQ(data.GetFloat("huge", 1.5f), 1.5f);  // beyond float
    EXPECT_DOUBLE_EQ(data.GetDouble("huge", 0), 1e300);
    EXPECT_EQ(data.GetDouble("inf", 0), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(data.GetDouble("word", 2.5), 2.5);
    EXPECT_EQ(data.GetString("absent", "fallback"), "fallback");
}

TEST(KVDataReads, SettersWriteTextThatReadsBack) {
    KVData data;
    data.SetBool("flag", false);
    // 0.1f is compared exactly after the round trip, so the text must carry enough digits to
    // restore the same float.
    data.SetFloat("float", 0.1f);
    // The limits are the hard case: text rounded away from zero would lie beyond float and read
    // back as the default.
    data.SetFloat("max", std::numeric_limits<float>::max());
    data.SetFloat("lowest", std::numeric_limits<float>::lowest());
    data.SetDouble("double", 1.0 / 3.0);
    data.SetDouble("nan", std::numeric_limits<double>::quiet_NaN());
    // This is -(2^53 + 1), which a double cannot hold. A detour through floating point would
    // change the last digit to 2.
    data.SetLong("long", -9007199254740993LL);
    data.SetInt("int", 5);
    data.SetInt("int", 6);  // replaces

    EXPECT_EQ(data.GetString("flag", ""), "False");
    EXPECT_FALSE(data.GetBool("flag", true));
    EXPECT_EQ(data.GetFloat("float", 0), 0.1f);
    EXPECT_EQ(data.GetFloat("max", 0), std::numeric_limits<float>::max());
    EXPECT_EQ(data.GetFloat("lowest", 0), std::numeric_limits<float>::lowest());
    EXPECT_EQ(data.GetDouble("double", 0), 1.0 / 3.0);
    // NaN is not equal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(data.GetDouble("nan", 0)));
    EXPECT_EQ(data.GetLong("long", 0), -9007199254740993LL);
    EXPECT_EQ(data.GetInt("int", 0), 6);
    data.Clear();
    EXPECT_FALSE(data.HasKey("int"));
}

TEST(KVDataReads, JsonNodeFromValueOrDefault) {
    engine::testing::TestApp app;
    KVData data;
    data.SetJsonNode("node", R"({"a": [1, 2]})");
    data.SetString("broken", "{not json");
    // The default is JSON text as well, parsed when the key is absent.
    const auto node = data.GetJsonNode("node", "null");
    ASSERT_TRUE(node);
    EXPECT_EQ((*node)["a"][1], 2);
    const auto fallback = data.GetJsonNode("absent", "[3]");
    ASSERT_TRUE(fallback);
    EXPECT_EQ((*fallback)[0], 3);
    // An entry that exists but does not parse gives no node, even though the default "{}" is
    // valid.
    EXPECT_FALSE(data.GetJsonNode("broken", "{}"));
    EXPECT_TRUE(app.LogContains("\"broken\" is not valid JSON"));
}
