/*
 * Checks the text form of a Preferences tree: what loadText() accepts, where it stops, how it
 * merges into existing nodes, and what saveText() lays out. Input goes through write(), which puts
 * it in a new file in the fixture's temporary directory, and results are compared as dumpTree()
 * lines in child order. A failed load keeps what it read before the error, so the grammar cases
 * check the partial tree as well as the return value. Round trips save one tree, load it into
 * another and compare the two dumps.
 */
#include "prefs/preferences.h"
#include "preftestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class PrefTextTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

    // Returns the path, so a call can stand directly as the argument of loadText(). The file is
    // flushed and closed on return. The check is an EXPECT because gtest's fatal assertions work
    // only in functions returning void.
    QString write(const QByteArray &text)
    {
        const QString fileName = _dir.filePath(QString("in%1.txt").arg(++_files));
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return fileName;
    }

    QByteArray read(const QString &fileName)
    {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir _dir;
    // Numbers the input files from in1.txt, so that several inputs in one test do not overwrite
    // each other.
    int _files = 0;
};

// The type follows from the text of a number: -.5 and 7. have a point and fit a float exactly,
// giving F; 0.1 does not and gives D; -0 has no point and gives the integer 0. An integer too
// large is clamped, 99999999999 to 2147483647.
TEST_F(PrefTextTest, GrammarCases)
{
    struct Row
    {
        // A byte array with its own length, because one row holds a zero byte; that row passes the
        // length 9 explicitly.
        QByteArray text;
        bool ok;
        // Compared for failing rows too, where it shows what was read before the error.
        const char *tree;
    };
    // A name is created before its value is read, so a = TRUE fails but leaves a unset. A stray
    // closing brace, or a number, true or an opening brace where a name is due, ends the reading
    // with success: a = 1 5 b = 2 gives only a, and 1.5.3 is read as 1.5 followed by such a
    // number.
    const Row rows[] = {
        {"", true, ""},
        {"# only a comment\n// and another\n \t\f\r\n", true, ""},
        {"a = 1 b = 2.5 c", true, "a=I:1 b=F:2.5 c=U:"},
        {"g\n{\n\tx = \"p\\tq\"\n}\n\ng { y = true }", true, "g{x=S:\"p\\tq\" y=B:true}"},
        {"a = 1\na { }", false, "a=I:1"},
        {"a = TRUE", false, "a=U:"},
        {"a = true b = false", true, "a=B:true b=B:false"},
        {"a = +1", false, "a=U:"},
        {"a = -.5 b = 7. c = 0.1 d = -0", true, "a=F:-0.5 b=F:7. c=D:0.100000000000000005551115 d=I:0"},
        {"a = 1 } b = 2", true, "a=I:1"},
        {"a = 1 } ; anything [ after", true, "a=I:1"},
        {"s = \"line1\nline2\r\n\"", true, "s=S:\"line1\\nline2\\r\\n\""},
        {"s = \"a\\qb\"", false, "s=U:"},
        {"s = \"\\x41\\x4a\\\\\\\"\"", true, "s=S:\"AJ\\\\\\\"\""},
        {"s = \"\\x4\"", false, "s=U:"},
        {"s = \"unterminated", false, "s=U:"},
        {"s = \"\xC3\xA9\"", true, "s=S:\"\\xC3\\xA9\""},
        {QByteArray("s = \"a\0b\"", 9), true, "s=S:\"a\\x00b\""},
        {"a b c", true, "a=U: b=U: c=U:"},
        {"a = 1 a", true, "a=I:1"},
        {"g { } g", true, "g{}"},
        {"g { a = 1 } g { a = \"x\" b }", true, "g{a=S:\"x\" b=U:}"},
        {"a 5", false, ""},
        {"a = b", false, "a=U:"},
        {"a =", false, "a=U:"},
        {"g { a = 1", false, "g{a=I:1}"},
        {"g { a = 1 } }", true, "g{a=I:1}"},
        {"a ; b", false, ""},
        {"a = 1, b = 2", false, "a=I:1"},
        {"a = [1]", false, "a=U:"},
        {"a = 1 / b", false, "a=I:1"},
        {"a=1\r\nb=2\rc=3\n", true, "a=I:1 b=I:2 c=I:3"},
        {"_x1 = 1 # trailing comment\nB2 = -12 // another", true, "_x1=I:1 B2=I:-12"},
        {"a = 1.5.3", true, "a=F:1.5"},
        {"a = 99999999999", true, "a=I:2147483647"},
        {"true = 1 a = 2", true, ""},
        {"1 = 2", true, ""},
        {"a = 1 5 b = 2", true, "a=I:1"},
        {"TRUE = 1", true, "TRUE=I:1"},
        {"a = 1 { b }", true, "a=I:1"},
        {"x { y { z { w = 1 } } }", true, "x{y{z{w=I:1}}}"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        Preferences prefs;
        EXPECT_EQ(row.ok, prefs.loadText(write(row.text)));
        EXPECT_EQ(row.tree, dumpTree(&prefs));
    }
}

TEST_F(PrefTextTest, ReadingMergesIntoTheTree)
{
    Preferences prefs;
    prefs.createValue("a")->setInt(5);
    prefs.createValue("keep")->setString("k");
    prefs.createValue("g.x")->setBool(true);
    ASSERT_TRUE(prefs.loadText(write("a = 6 keep g { y = 1.5 } G { x } new")));
    // A bare name creates an unset value only if there is none: keep and x hold on to their
    // contents, while new appears as unset. G finds the existing g, whose spelling stays.
    EXPECT_EQ("a=I:6 keep=S:\"k\" g{x=B:true y=F:1.5} new=U:", dumpTree(&prefs));

    // A group where a value of that name exists (or the reverse) fails at that point.
    EXPECT_FALSE(prefs.loadText(write("b = 1 KEEP { }")));
    // What came before the conflict has already been merged and is not rolled back.
    EXPECT_TRUE(prefs.value("b"));
    EXPECT_FALSE(prefs.loadText(write("G = 1")));
    EXPECT_TRUE(prefs.group("g"));
}

TEST_F(PrefTextTest, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    // nested(2) gives g { g { v = 1 } }, so the depth counts the groups around the value.
    const auto nested = [](int depth) {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "g { ";
        text += "v = 1 ";
        for (int i = 0; i < depth; ++i)
            text += "} ";
        return text;
    };
    Preferences allowed;
    EXPECT_TRUE(allowed.loadText(write(nested(Prefgroup::MAX_DEPTH))));
    Prefgroup *g = &allowed;
    for (int i = 0; i < Prefgroup::MAX_DEPTH; ++i)
        g = g->group("g");
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(1, g->value("v")->toInt());

    Preferences tooDeep;
    EXPECT_FALSE(tooDeep.loadText(write(nested(Prefgroup::MAX_DEPTH + 1))));
    Preferences hostile;
    // None of these 200000 groups is closed. A reader that recursed into each of them without a
    // limit could run out of stack instead of returning false.
    EXPECT_FALSE(hostile.loadText(write(QByteArray("g {").repeated(200000))));
}

TEST_F(PrefTextTest, InputErrors)
{
    Preferences prefs;
    EXPECT_FALSE(prefs.loadText(_dir.filePath("missing.txt")));
    EXPECT_FALSE(prefs.loadText(_dir.path()));
    EXPECT_FALSE(prefs.loadText(QString()));
    // Saving does not create missing directories.
    EXPECT_FALSE(prefs.saveText(_dir.filePath("no/such/dir/out.txt")));
    EXPECT_FALSE(prefs.saveText(_dir.path()));
    // On Linux this device can be opened but fails each write for lack of space, so the error
    // appears only after the open has succeeded. The value gives the save something to write.
    if (QFile::exists("/dev/full")) {
        prefs.createValue("v")->setString("some text");
        EXPECT_FALSE(prefs.saveText("/dev/full")) << "a full disk must not report success";
    }
}

TEST_F(PrefTextTest, WriteTextLayout)
{
    Preferences prefs;
    prefs.createValue("v1")->setInt(1);
    prefs.createValue("g1.a")->setString("x");
    prefs.createGroup("g1.g2");
    prefs.createValue("v2");
    prefs.createGroup("g3");
    prefs.createValue("g4.b")->setBool(true);
    prefs.createValue("g4.c")->setFloat(2.0f);
    const QString out = _dir.filePath("out.txt");
    ASSERT_TRUE(prefs.saveText(out));
    // A blank line separates neighbours when either is a group, while the values b and c follow
    // each other directly. An unset value is only its name, and 2. keeps its point so that it
    // reads back as a float.
    EXPECT_EQ("v1 = 1\n"
              "\n"
              "g1\n"
              "{\n"
              "\ta = \"x\"\n"
              "\n"
              "\tg2\n"
              "\t{\n"
              "\t}\n"
              "}\n"
              "\n"
              "v2\n"
              "\n"
              "g3\n"
              "{\n"
              "}\n"
              "\n"
              "g4\n"
              "{\n"
              "\tb = true\n"
              "\tc = 2.\n"
              "}\n",
              read(out).toStdString());

    Preferences back;
    ASSERT_TRUE(back.loadText(out));
    // Unsorted, so the order of the children must survive as well, along with the empty groups.
    EXPECT_EQ(dumpTree(&prefs), dumpTree(&back));
}

TEST_F(PrefTextTest, RoundTrip)
{
    Preferences prefs;
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every.append(static_cast<char>(byte));
    prefs.createValue("unset");
    prefs.createValue("yes")->setBool(true);
    prefs.createValue("no")->setBool(false);
    // The digits of INT_MIN without the sign exceed INT_MAX, so a reader that converted them to
    // int before negating would get this wrong.
    prefs.createValue("int")->setInt(INT_MIN);
    prefs.createValue("exact")->setFloat(-1234.5f);
    prefs.createValue("dbl")->setDouble(1.0 / 3.0);
    prefs.createValue("bytes")->setString(every);
    prefs.createValue("empty")->setString("");
    // TRUE is a usable name because only lower-case true is taken as a boolean.
    prefs.createValue("Mixed_Case.deeper.TRUE")->setString("\"quoted\"");
    prefs.createGroup("empty_group");
    const QString out = _dir.filePath("out.txt");
    ASSERT_TRUE(prefs.saveText(out));
    Preferences back;
    ASSERT_TRUE(back.loadText(out));
    EXPECT_EQ(dumpTree(&prefs), dumpTree(&back));
    EXPECT_EQ(every, back.value("bytes")->toText());

    // What the text form cannot carry exactly comes back as the nearest thing it can.
    Preferences lossy;
    lossy.createValue("f")->setFloat(0.1f);
    lossy.createValue("null")->setString(static_cast<const char *>(nullptr));
    lossy.createValue("inf")->setDouble(INFINITY);
    lossy.createValue("nan")->setFloat(NAN);
    // Placed last to show that the infinity and the NaN before it did not stop the reader. They
    // come back as quoted text; a bare word after the equals sign would be an error.
    lossy.createValue("after")->setInt(1);
    ASSERT_TRUE(lossy.saveText(out));
    Preferences lossyBack;
    ASSERT_TRUE(lossyBack.loadText(out)) << read(out).toStdString();
    EXPECT_EQ("f=D:0.100000000000000005551115 null=U: inf=S:\"inf\" nan=S:\"nan\" after=I:1",
              dumpTree(&lossyBack));
    // Although the type is now a string, conversion to double still yields the infinity.
    EXPECT_TRUE(std::isinf(lossyBack.value("inf")->toDouble()));
}

TEST_F(PrefTextTest, NamesTheReaderCannotReadFailTheSave)
{
    // The tree accepts these names, but in the text form they would read as numbers or booleans,
    // so the save has to refuse them.
    for (const char *name : {"9lives", "true", "false", "0"}) {
        SCOPED_TRACE(name);
        Preferences prefs;
        prefs.createValue("fine")->setInt(1);
        // Puts the name on a group one level down, after a value that is fine; the second tree
        // below uses it for a value at the top level.
        prefs.createGroup(QByteArray("g.") + name);
        EXPECT_FALSE(prefs.saveText(_dir.filePath("out.txt")));
        Preferences values;
        values.createValue(name)->setInt(1);
        EXPECT_FALSE(values.saveText(_dir.filePath("out.txt")));
    }
}

} // namespace
