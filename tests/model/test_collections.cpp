/*
 * Exercises the sorted map and the insertion-ordered list on ordering, lookup by name, growth,
 * ownership, deep copies, merging and equality. Elements are handed over as raw pointers from new,
 * and the containers destroy the ones they replace or remove. The element type makes this visible:
 * its key drives the sort order, a counter in each object records merges, and a static counter
 * shared by the tests records destructions. Tests that measure destruction therefore set that
 * counter to zero just before the steps they measure. Most order checks flatten a container into
 * one string of names and compare that.
 */
#include "model/zelkcollections.h"

#include "base/zelkerror.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A model object ordered by a key, then by name; counts merges and destructions so that
// the tests can see what the containers do with their elements.
class Item : public ZelkObject
{
public:
    Item(const QString &name, int key = 0) : ZelkObject(name), _key(key) {}
    ~Item() override { ++destroyed; }

    int key() const { return _key; }
    int merges() const { return _merges; }

    // The copy takes the merge count along, so a cloned element does not look as if it had never
    // been merged.
    Item *clone() const override
    {
        auto *copy = new Item(name(), _key);
        copy->_merges = _merges;
        return copy;
    }
    bool equals(const ZelkObject *other) const override
    {
        // The cast gives null for a null pointer or a foreign type, so both compare unequal. The
        // merge count is left out: an item that has taken a merge still equals its twin.
        const auto *item = dynamic_cast<const Item *>(other);
        return item && item->name() == name() && item->key() == _key;
    }
    int compare(const ZelkObject *other) const override
    {
        const auto *item = dynamic_cast<const Item *>(other);
        // The key decides first, so "z" with key 1 sorts before "a" with key 2 (1 - 2 = -1). Equal
        // keys, null and foreign types fall through to the base comparison. Keys in these tests
        // run from 0 to 99, so the subtraction cannot overflow.
        if (item && item->key() != _key)
            return _key - item->key();
        return ZelkObject::compare(other);
    }
    void merge(const ZelkObject *other) override
    {
        // An Other passes this cast because it derives from Item. The message differs from the one
        // the containers throw, so a test can tell which level refused the merge.
        if (!dynamic_cast<const Item *>(other))
            throw ZelkError("Attempt to merge Item with an incompatible type");
        ++_merges;
    }

    static inline int destroyed = 0;

private:
    // Constant, because changing the key of an element already in a map would break the map's
    // sorted order.
    const int _key;
    int _merges = 0;
};

// Another element type, for the incompatible-type checks.
class Other : public Item
{
public:
    using Item::Item;
    // Without this override, cloning an Other would yield a plain Item.
    Other *clone() const override { return new Other(name(), key()); }
};

// Every name is followed by a space, the last one too, so expected strings end in a space and an
// empty container gives "".
template <class C> std::string names(const C &container)
{
    std::string text;
    for (U32 i = 0; i < container.size(); ++i)
        text += container.at(i)->name().toStdString() + " ";
    return text;
}

TEST(CollectionsTest, CompareNamesByUtf16CodeUnits)
{
    const struct
    {
        QString a;
        QString b;
        int sign;
    } rows[] = {
        {"a", "b", -1},
        {"b", "a", 1},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"", "", 0},
        {"", "a", -1},
        {"Z", "a", -1},
        // U+FFFF against U+10000 (surrogates D800 DC00): by code units the surrogate is
        // higher, by code points it would be lower.
        {QString(QChar(0xFFFF)), QString::fromUcs4(U"\U00010000"), 1},
    };
    for (const auto &row : rows) {
        const int result = ZelkObject::compareNames(row.a, row.b);
        // Only the sign is compared, since the size of the result varies: -2 becomes 0 - 1 = -1.
        // In the last row the first units are 0xFFFF and 0xD800, so the result is positive.
        EXPECT_EQ(row.sign, (result > 0) - (result < 0))
            << row.a.toStdString() << " vs " << row.b.toStdString() << " gave " << result;
    }
    // The equal "x" is skipped and 'a' - 'c' gives -2.
    EXPECT_EQ('a' - 'c', ZelkObject::compareNames("xa", "xc")) << "the difference of the deciding units";

    Item item("x");
    EXPECT_LT(item.compare(nullptr), 0);
    // The qualified call bypasses the override in Item, which would call the twin below equal.
    EXPECT_TRUE(item.ZelkObject::equals(&item));
    Item twin("x");
    EXPECT_FALSE(item.ZelkObject::equals(&twin)) << "the base equality is identity";
}

TEST(CollectionsTest, MapKeepsSortedOrderAndReplacesEqualElements)
{
    ZelkMap<Item> map("NotSet");
    // The result of add is the index where the element lands. "a" goes in at 0 and pushes "b" to
    // 1; later "c" takes 2 and pushes "d" to 3.
    EXPECT_EQ(0u, map.add(new Item("b", 2)));
    EXPECT_EQ(0u, map.add(new Item("a", 1)));
    EXPECT_EQ(2u, map.add(new Item("d", 4)));
    EXPECT_EQ(2u, map.add(new Item("c", 3)));
    EXPECT_EQ("a b c d ", names(map));

    Item::destroyed = 0;
    auto *replacement = new Item("c", 3);
    EXPECT_EQ(2u, map.add(replacement));
    EXPECT_EQ(1, Item::destroyed) << "the replaced element is destroyed";
    EXPECT_EQ(4u, map.size());
    EXPECT_EQ(replacement, map.at(2));

    Item::destroyed = 0;
    // Here the old and the new element are one object, so destroying the replaced one would leave
    // a dangling pointer in the map.
    EXPECT_EQ(2u, map.add(replacement)) << "adding the same object again changes nothing";
    EXPECT_EQ(0, Item::destroyed);
    EXPECT_EQ(4u, map.size());
}

TEST(CollectionsTest, FindScansByNameWhateverTheSortKey)
{
    ZelkMap<Item> map("NotSet");
    map.add(new Item("late", 9));
    auto *first = new Item("twin", 1);
    map.add(first);
    map.add(new Item("twin", 5));
    // The map order is twin 1, twin 5, late 9, which is not sorted by name, so a binary search on
    // names could miss elements. Of the two twins the lower key comes first and is found.
    EXPECT_EQ(first, map.find("twin"));
    EXPECT_EQ("late", map.find("late")->name());
    EXPECT_EQ(nullptr, map.find("Twin"));
    EXPECT_EQ(nullptr, map.find(""));
}

// The index by name behind find() and merge() follows every change of the array: the first
// element of a name in container order is found, also after the elements of that name before
// it are removed or replaced.
TEST(CollectionsTest, FindFollowsEveryChange)
{
    ZelkList<Item> list("NotSet");
    auto *a1 = new Item("a", 1);
    auto *a2 = new Item("a", 2);
    auto *a3 = new Item("a", 3);
    list.append(a1);
    list.append(new Item("b"));
    list.append(a2);
    list.insert(a3, 0);
    // The order is now a3, a1, b, a2. Each removal below takes the front "a", so the lookup must
    // move on to a1, then a2, then null.
    EXPECT_EQ(a3, list.find("a"));
    list.removeAt(0);
    EXPECT_EQ(a1, list.find("a"));
    EXPECT_TRUE(list.remove("a"));
    EXPECT_EQ(a2, list.find("a")) << "the one left of three";
    EXPECT_TRUE(list.remove("a"));
    EXPECT_EQ(nullptr, list.find("a"));
    EXPECT_FALSE(list.remove("a"));
    EXPECT_EQ("b ", names(list));

    // A replaced map element leaves the index with its name.
    ZelkMap<Item> map("NotSet");
    // Zero-padded names n000 to n099 make index, key and name agree until an element is removed.
    for (int i = 0; i < 100; ++i)
        map.add(new Item(QString("n%1").arg(i, 3, 10, QChar('0')), i));
    auto *replacement = new Item("n050", 50);
    map.add(replacement);
    EXPECT_EQ(replacement, map.find("n050"));
    EXPECT_EQ(100u, map.size());
    map.removeAt(50);
    EXPECT_EQ(nullptr, map.find("n050"));
    EXPECT_EQ("n051", map.at(50)->name());

    // Merging finds counterparts among elements of one name by their whole key.
    ZelkMap<Item> other("NotSet");
    other.add(new Item("n020", 20));
    other.add(new Item("n020", 21));
    // The map holds 99 elements here. n020 with key 20 finds its counterpart and is merged; n020
    // with key 21 has none and is cloned in. It ties with n021 on the key and wins by name, so it
    // lands at index 21.
    map.merge(&other);
    EXPECT_EQ(1, map.find("n020")->merges());
    EXPECT_EQ(100u, map.size()) << "n020 at 21 is added";
    EXPECT_EQ("n020", map.at(21)->name().toStdString());
    EXPECT_EQ(21, map.at(21)->key());

    // Sorted insertion keeps the order whatever order elements come in.
    ZelkMap<Item> shuffled("NotSet");
    // The second 5 compares equal to the first and replaces it, so eleven adds leave ten elements.
    for (int i : {5, 1, 9, 3, 7, 0, 8, 2, 6, 4, 5})
        shuffled.add(new Item(QString::number(i), i));
    EXPECT_EQ("0 1 2 3 4 5 6 7 8 9 ", names(shuffled));
}

TEST(CollectionsTest, ArraysDoubleWhenFull)
{
    ZelkMap<Item> map("NotSet");
    EXPECT_EQ(8u, map.capacity());
    // The ninth element exceeds the capacity of 8 and doubles it; the loop after it checks that
    // all elements survived the growth.
    for (int i = 0; i < 9; ++i)
        map.add(new Item(QString("m%1").arg(i), i));
    EXPECT_EQ(16u, map.capacity());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i, map.at(i)->key());

    ZelkList<Item> list("NotSet");
    EXPECT_EQ(32u, list.capacity());
    // Equal names and falling keys show that a list neither replaces duplicates nor sorts.
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(U32(i), list.append(new Item("same", 32 - i)));
    EXPECT_EQ(64u, list.capacity());
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(32 - i, list.at(i)->key()) << "a list keeps insertion order at " << i;
}

TEST(CollectionsTest, ListInsertAndRemove)
{
    ZelkList<Item> list("NotSet");
    list.append(new Item("a"));
    list.append(new Item("c"));
    list.insert(new Item("b"), 1);
    // An index equal to the size is valid and appends.
    list.insert(new Item("d"), 3);
    list.insert(new Item("start"), 0);
    EXPECT_EQ("start a b c d ", names(list));

    Item::destroyed = 0;
    list.removeAt(4);
    EXPECT_EQ("start a b c ", names(list));
    list.removeAt(0);
    EXPECT_EQ("a b c ", names(list));
    EXPECT_TRUE(list.remove("b"));
    EXPECT_FALSE(list.remove("b"));
    EXPECT_EQ("a c ", names(list));
    // Three removals succeeded, at the end, the front and the middle; the failed one destroys
    // nothing.
    EXPECT_EQ(3, Item::destroyed);
    EXPECT_EQ("a", list.first()->name());
    EXPECT_EQ("c", list.last()->name());

    ZelkList<Item> empty("NotSet");
    EXPECT_EQ(nullptr, empty.first());
    EXPECT_EQ(nullptr, empty.last());
}

TEST(CollectionsTest, CloneIsDeepAndKeepsOrder)
{
    ZelkList<Item> list("order");
    list.append(new Item("z", 1));
    list.append(new Item("a", 2));
    // The caller owns the clone, hence the smart pointer.
    std::unique_ptr<ZelkList<Item>> listCopy(list.clone());
    EXPECT_EQ("order", listCopy->name());
    EXPECT_EQ("z a ", names(*listCopy));
    EXPECT_NE(list.at(0), listCopy->at(0));
    EXPECT_TRUE(list.equals(listCopy.get()));

    ZelkMap<Item> map("keys");
    map.add(new Item("z", 1));
    map.add(new Item("a", 2));
    std::unique_ptr<ZelkMap<Item>> mapCopy(map.clone());
    EXPECT_EQ("z a ", names(*mapCopy));
    EXPECT_NE(map.at(1), mapCopy->at(1));
    EXPECT_TRUE(map.equals(mapCopy.get()));
}

TEST(CollectionsTest, MergeMergesCounterpartsAndClonesTheRest)
{
    ZelkMap<Item> source("NotSet");
    source.add(new Item("a", 1));
    source.add(new Item("b", 2));

    ZelkMap<Item> empty("NotSet");
    empty.merge(&source);
    EXPECT_EQ("a b ", names(empty));
    EXPECT_NE(source.at(0), empty.at(0)) << "elements are cloned, never moved";

    ZelkMap<Item> target("NotSet");
    target.add(new Item("b", 2));
    target.add(new Item("c", 3));
    // "a" is missing and gets cloned into its sorted place, "b" takes the merge, and "c" has no
    // counterpart and stays untouched.
    target.merge(&source);
    EXPECT_EQ("a b c ", names(target));
    EXPECT_EQ(1, target.find("b")->merges());
    EXPECT_EQ(0, target.find("c")->merges());
    EXPECT_EQ(2u, source.size());

    // Lists of name-ordered elements merge by name and do not grow.
    ZelkList<Item> list("NotSet");
    list.append(new Item("x"));
    list.append(new Item("y"));
    list.append(new Item("x"));
    ZelkList<Item> otherList("NotSet");
    otherList.append(new Item("y"));
    otherList.append(new Item("x"));
    list.merge(&otherList);
    EXPECT_EQ("x y x ", names(list));
    EXPECT_EQ(1, list.at(0)->merges());
    EXPECT_EQ(1, list.at(1)->merges());
    EXPECT_EQ(0, list.at(2)->merges()) << "only the first element of a name takes the merge";
    otherList.append(new Item("new"));
    // "x" and "y" find counterparts again, so only "new" is added.
    list.merge(&otherList);
    EXPECT_EQ("x y x new ", names(list));
}

TEST(CollectionsTest, MergeRefusesOtherKindsAndElementTypes)
{
    ZelkMap<Item> map("NotSet");
    map.add(new Item("a"));
    ZelkList<Item> list("NotSet");
    ZelkMap<Other> others("NotSet");
    Item item("a");
    // In turn: another container kind, a map of a derived element type, a single element, and
    // null.
    const ZelkObject *wrong[] = {&list, &others, &item, nullptr};
    for (const ZelkObject *other : wrong) {
        try {
            map.merge(other);
            // Reached only if nothing was thrown. It records a failure without throwing, so the
            // loop goes on to the next case.
            ADD_FAILURE() << "merge did not throw";
        } catch (const ZelkError &error) {
            EXPECT_EQ("Attempt to merge incompatible types", error.message());
        }
    }
    try {
        list.merge(&map);
        ADD_FAILURE() << "merge did not throw";
    } catch (const ZelkError &error) {
        EXPECT_EQ("Attempt to merge incompatible types", error.message());
    }
    // A refused merge leaves the target as it was.
    EXPECT_EQ(1u, map.size());
}

TEST(CollectionsTest, Equality)
{
    ZelkMap<Item> emptyMap("NotSet"), otherEmptyMap("other name");
    ZelkList<Item> emptyList("NotSet");
    // The containers' own names take no part in equality.
    EXPECT_TRUE(emptyMap.equals(&otherEmptyMap));
    EXPECT_FALSE(emptyMap.equals(&emptyList)) << "container equality needs the same kind";
    EXPECT_TRUE(emptyMap.ZelkCollection<Item>::equals(&emptyList)) << "collection equality does not";

    ZelkMap<Item> map("NotSet");
    map.add(new Item("a", 1));
    EXPECT_FALSE(map.equals(&emptyMap));
    // Checked in both directions, because a comparison that walked only the elements of the left
    // side would find no difference here.
    EXPECT_FALSE(emptyMap.equals(&map));

    ZelkList<Item> forward("NotSet"), backward("NotSet");
    forward.append(new Item("a"));
    forward.append(new Item("b"));
    backward.append(new Item("b"));
    backward.append(new Item("a"));
    EXPECT_FALSE(forward.equals(&backward)) << "order matters";

    // Nested containers compare their elements with container equality.
    ZelkMap<ZelkMap<Item>> nested("NotSet"), nestedTwin("NotSet");
    nested.add(new ZelkMap<Item>("t"));
    nested.find("t")->add(new Item("p", 1));
    nestedTwin.add(new ZelkMap<Item>("t"));
    // The outer maps match in size and name, so only the contents of the inner maps can tell them
    // apart.
    EXPECT_FALSE(nested.equals(&nestedTwin));
    nestedTwin.find("t")->add(new Item("p", 1));
    EXPECT_TRUE(nested.equals(&nestedTwin));
    ZelkList<ZelkList<Item>> lists("NotSet");
    EXPECT_FALSE(lists.equals(&nested));
}

} // namespace
