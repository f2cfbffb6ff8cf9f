/*
 * Checks the tree of groups and values that is reached by dotted paths: creation on demand,
 * lookup, name rules, indexing by kind and removal. Each test that needs a tree builds its own
 * Preferences root and compares node pointers, counts or the text of dumpTree. Two tests make
 * calls that must be refused and compare a dump taken before with one taken after, so a group half
 * built on the way to the error would show.
 */
#include "prefs/preferences.h"
#include "preftestutil.h"

#include <gtest/gtest.h>

namespace {

TEST(PrefTree, CreateValueMakesTheGroupsOnTheWayAndNamesIgnoreCase)
{
    Preferences root;
    Prefvalue *c = root.createValue("a.b.c");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(Prefvalue::UNSET, c->type());
    // In the dump, braces hold a group's children, and "U:" marks a value that is still unset and
    // has no text.
    EXPECT_EQ("a{b{c=U:}}", dumpTree(&root));

    Prefgroup *b = root.group("A.B");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(c->parent(), b);
    EXPECT_EQ(root.group("a"), b->parent());
    EXPECT_EQ(&root, b->parent()->parent());
    EXPECT_EQ(nullptr, root.parent());
    EXPECT_TRUE(root.name().isNull());
    EXPECT_EQ(c, root.value("A.b.C"));
    EXPECT_EQ(c, b->value("C"));
    // Creating a value that already exists returns the same node, here through a QString and in
    // another case.
    EXPECT_EQ(c, root.createValue(QString("a.B.c")));
    // Names keep the case they were created in.
    root.createGroup("MixedCase");
    EXPECT_EQ("MixedCase", root.group("mixedcase")->name());
    // The two are "a" and "MixedCase"; b and c lie deeper and are not counted.
    EXPECT_EQ(2, root.childCount());
}

TEST(PrefTree, KindsAreNotMixedUp)
{
    Preferences root;
    root.createValue("v")->setInt(1);
    root.createGroup("g.inner");
    const std::string before = dumpTree(&root);

    EXPECT_EQ(nullptr, root.createGroup("v"));
    // A value cannot serve as a group on the way, and V meets v because names ignore case.
    EXPECT_EQ(nullptr, root.createGroup("V.x"));
    EXPECT_EQ(nullptr, root.createValue("v.x"));
    EXPECT_EQ(nullptr, root.createValue("g"));
    EXPECT_EQ(nullptr, root.createValue("g.INNER"));
    EXPECT_EQ(nullptr, root.group("v"));
    EXPECT_EQ(nullptr, root.value("g"));
    EXPECT_EQ(nullptr, root.value("v.x"));
    EXPECT_EQ(nullptr, root.group("missing"));
    EXPECT_EQ(nullptr, root.value("g.missing"));
    EXPECT_EQ(before, dumpTree(&root));
    EXPECT_EQ(1, root.value("v")->toInt());
}

TEST(PrefTree, InvalidPathsFindAndCreateNothing)
{
    Preferences root;
    root.createGroup("a.b");
    const std::string before = dumpTree(&root);
    // Each path has an empty part or a character other than an ASCII letter, digit or underscore.
    // "a.b." and "a.b-c" begin with groups that exist, so a valid beginning must not be enough.
    const char *const paths[] = {"",     "a..b", ".a", "a.",       "a-b",  "a b",
                                 "a.b.", "a/b",  "..", "\xC3\xA9", "a\tb", "a.b-c"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(nullptr, root.group(path));
        EXPECT_EQ(nullptr, root.value(path));
        EXPECT_EQ(nullptr, root.createGroup(path));
        EXPECT_EQ(nullptr, root.createValue(path));
        EXPECT_EQ(nullptr, root.createGroup(QString::fromUtf8(path)));
        EXPECT_EQ(nullptr, root.createValue(QByteArray(path)));
        EXPECT_FALSE(root.remove(path));
        EXPECT_EQ(before, dumpTree(&root));
    }
    const char *nullPath = nullptr;
    EXPECT_EQ(nullptr, root.createValue(nullPath));
    EXPECT_EQ(nullptr, root.createValue(QString()));
    EXPECT_EQ(nullptr, root.group(QByteArray()));
    EXPECT_FALSE(root.remove(QString()));
    // A NUL inside the path is not a name character either.
    EXPECT_EQ(nullptr, root.createValue(QByteArray("a\0b", 3)));
    EXPECT_EQ(before, dumpTree(&root));
}

TEST(PrefTree, NameValidity)
{
    EXPECT_TRUE(Prefnode::isValidName(QByteArrayView("abc_09XY")));
    EXPECT_TRUE(Prefnode::isValidName(QString("9lives")));
    EXPECT_TRUE(Prefnode::isValidName(QString("_")));
    // "a.b" is a good path but no good name, as the dot separates names.
    for (const char *name : {"", "a.b", "a-b", "uuid-with-dashes", "a b", "\xC3\xA9"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Prefnode::isValidName(QByteArrayView(name)));
        EXPECT_FALSE(Prefnode::isValidName(QString::fromUtf8(name)));
    }
    EXPECT_FALSE(Prefnode::isValidName(QString()));
}

TEST(PrefTree, ChildrenByKindAndCounts)
{
    Preferences root;
    root.createValue("v1");
    root.createGroup("g1");
    root.createValue("v2");
    root.createGroup("g2");
    root.createGroup("g3");
    EXPECT_EQ(3, root.groupCount());
    EXPECT_EQ(2, root.valueCount());
    EXPECT_EQ(5, root.childCount());
    EXPECT_EQ("g1", root.groupAt(0)->name());
    EXPECT_EQ("g3", root.groupAt(2)->name());
    // Kinds are counted apart: v2 is the second value but the third child.
    EXPECT_EQ("v2", root.valueAt(1)->name());
    EXPECT_EQ("v2", root.childAt(2)->name());
    // An index equal to the count, or -1, gives null.
    EXPECT_EQ(nullptr, root.groupAt(3));
    EXPECT_EQ(nullptr, root.groupAt(-1));
    EXPECT_EQ(nullptr, root.valueAt(2));
    EXPECT_EQ(nullptr, root.valueAt(-1));
    EXPECT_EQ(nullptr, root.childAt(5));
    EXPECT_EQ(nullptr, root.childAt(-1));
}

TEST(PrefTree, RemovalMovesTheLastChildIntoTheGap)
{
    Preferences root;
    root.createValue("A");
    root.createGroup("B.inner.deeper");
    root.createValue("C");
    EXPECT_TRUE(root.remove("a"));
    // C was last and takes index 0, which A left, while B keeps index 1. Indexes taken before a
    // removal may therefore mean another child after it.
    EXPECT_EQ("C=U: B{inner{deeper{}}}", dumpTree(&root));
    EXPECT_EQ(1, root.groupCount());
    EXPECT_EQ(1, root.valueCount());

    EXPECT_TRUE(root.remove("b.INNER"));
    EXPECT_EQ("C=U: B{}", dumpTree(&root));
    EXPECT_FALSE(root.remove("b.inner"));
    EXPECT_FALSE(root.remove("nothing"));

    root.createValue("B.x");
    Prefvalue *x = root.value("B.x");
    // The refused removal must leave x in place, since group B removes it just below.
    EXPECT_FALSE(root.removeChild(x)) << "a grandchild is not a child";
    EXPECT_FALSE(root.removeChild(nullptr));
    EXPECT_TRUE(root.group("B")->removeChild(x));
    EXPECT_EQ(0, root.group("B")->valueCount());
    EXPECT_TRUE(root.removeChild(root.group("B")));
    EXPECT_EQ("C=U:", dumpTree(&root));
    EXPECT_EQ(0, root.groupCount());
}

} // namespace
