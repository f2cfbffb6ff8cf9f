/*
 * Pins down the string table Options: first-added order, the difference between a missing and an
 * empty value, growth, and the lenient parsing behind the typed getters. Most tests fill a fresh
 * table and compare its whole content as one string from dump(). The getter tests run rows of text
 * against a fallback that comes back when the text cannot be used.
 */
#include "model/options.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Joins the entries in index order, so one comparison checks order, values and count. A null value
// and an empty one look alike here.
std::string dump(const Options &table)
{
    std::string text;
    for (U32 i = 0; i < table.size(); ++i)
        text += table.key(i).toStdString() + "=" + table.value(i).toStdString() + ";";
    return text;
}

// The smallest concrete OptionsOwner: the stubs satisfy the interface, and only the table handling
// of the base class is exercised.
class Owner : public OptionsOwner
{
public:
    Owner() : OptionsOwner("owner") {}
    ZelkObject *clone() const override { return new Owner; }
    void merge(const ZelkObject *) override {}
};

// set() returns true when the key was already there. Replacing "a" keeps its slot ahead of "b".
TEST(OptionsTest, SetReplacesAndKeepsFirstAddedOrder)
{
    Options table;
    EXPECT_FALSE(table.set("a", "1"));
    EXPECT_FALSE(table.set("b", "x"));
    EXPECT_TRUE(table.set("a", "2"));
    EXPECT_FALSE(table.set("A", "3")) << "keys are case-sensitive";
    EXPECT_EQ("a=2;b=x;A=3;", dump(table));
}

TEST(OptionsTest, MissingKeyIsNullButEmptyValueIsPresent)
{
    Options table;
    table.set("empty", "");
    EXPECT_TRUE(table.get("missing").isNull());
    EXPECT_FALSE(table.has("missing"));
    EXPECT_FALSE(table.get("empty").isNull());
    EXPECT_TRUE(table.get("empty").isEmpty());
    EXPECT_TRUE(table.has("empty"));
}

// The ninth entry no longer fits the initial capacity of 8, so the table grows to 16 and must
// carry the first eight over.
TEST(OptionsTest, GrowsByDoublingAndKeepsEntries)
{
    Options table;
    EXPECT_EQ(8u, table.capacity());
    for (int i = 0; i < 9; ++i)
        table.set(QString("k%1").arg(i), QString::number(i * 10));
    EXPECT_EQ(9u, table.size());
    EXPECT_EQ(16u, table.capacity());
    EXPECT_EQ("k0=0;k1=10;k2=20;k3=30;k4=40;k5=50;k6=60;k7=70;k8=80;", dump(table));
}

// A leading number is enough and trailing text is ignored. Values beyond int saturate at the limit
// instead of giving the fallback.
TEST(OptionsTest, GetInt)
{
    const struct
    {
        const char *text; // null: key missing
        int expected;
    } rows[] = {
        {"123abc", 123},
        {"abc", -1},
        {nullptr, -1},
        {"  -42", -42},
        {"+7", 7},
        {"", -1},
        {"12\xe2\x82\xac", 12},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto &row : rows) {
        Options table;
        // Without this call the key stays missing, which is the null row's case.
        if (row.text)
            table.set("n", QString::fromUtf8(row.text));
        EXPECT_EQ(row.expected, table.getInt("n", -1)) << "text: " << (row.text ? row.text : "(missing)");
    }
}

// Unlike getInt, a number too large for the type ("1e999") yields the fallback, as do "nan" and
// "inf".
TEST(OptionsTest, GetFloat)
{
    const struct
    {
        const char *text;
        float expected;
    } rows[] = {
        {"0.50f", 0.5f}, {" 1.5", 1.5f}, {"-2", -2.0f},  {"+.25", 0.25f}, {"1e3", 1000.0f},
        {"abc", -1.0f},  {"", -1.0f},    {"nan", -1.0f}, {"inf", -1.0f},  {"1e999", -1.0f},
    };
    for (const auto &row : rows) {
        Options table;
        table.set("f", row.text);
        EXPECT_FLOAT_EQ(row.expected, table.getFloat("f", -1.0f)) << "text: " << row.text;
    }
    EXPECT_FLOAT_EQ(3.0f, Options().getFloat("missing", 3.0f));
}

// Blanks may precede a number but not a comma. An unreadable fourth number leaves alpha at 255,
// while an out-of-range one rejects the whole colour.
TEST(OptionsTest, GetColour)
{
    const QColor fallback(1, 2, 3, 4);
    const struct
    {
        const char *text;
        QColor expected;
    } rows[] = {
        {"10, 20, 30", QColor(10, 20, 30, 255)},
        {"10,20,30,40", QColor(10, 20, 30, 40)},
        {" 10,\t 20,\n30", QColor(10, 20, 30, 255)},
        {"10, 20, 30, x", QColor(10, 20, 30, 255)},
        {"10 20 30", fallback},
        {"10 , 20, 30", fallback},
        {"10, 20", fallback},
        {"256, 0, 0", fallback},
        {"0, 0, 0, 99999999999999", fallback},
        {"-1, 0, 0", fallback},
        {"", fallback},
    };
    for (const auto &row : rows) {
        Options table;
        table.set("c", row.text);
        const QColor got = table.getColour("c", fallback);
        EXPECT_EQ(row.expected, got) << "text: " << row.text << " got "
                                     << got.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(fallback, Options().getColour("missing", fallback));
}

TEST(OptionsTest, MergeLetsOtherWinAndAppendsNewKeys)
{
    Options target;
    target.set("b", "9");
    target.set("c", "3");
    Options other;
    other.set("a", "1");
    other.set("b", "2");
    target.merge(&other);
    EXPECT_EQ("b=2;c=3;a=1;", dump(target));
    EXPECT_EQ("a=1;b=2;", dump(other));

    // Merging a table into itself must change nothing, although source and target are the same
    // storage.
    target.merge(&target);
    EXPECT_EQ("b=2;c=3;a=1;", dump(target));
}

TEST(OptionsTest, CloneIsIndependent)
{
    Options table;
    table.set("x", "1");
    table.set("y", "");
    std::unique_ptr<Options> copy(table.clone());
    EXPECT_EQ(dump(table), dump(*copy));
    copy->set("x", "changed");
    EXPECT_EQ("1", table.get("x"));
}

TEST(OptionsTest, OwnerStartsEmptyAndTakesOverANewTable)
{
    Owner owner;
    ASSERT_NE(nullptr, owner.options());
    EXPECT_EQ(0u, owner.options()->size());
    // Never deleted here, because setOptions() hands it to the owner.
    auto *table = new Options;
    table->set("k", "v");
    owner.setOptions(table);
    EXPECT_EQ(table, owner.options());
    EXPECT_EQ("v", owner.options()->get("k"));
}

} // namespace
