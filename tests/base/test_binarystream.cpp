/*
 * Checks the byte format and the failure behaviour of the binary streams, and the Base64 encoder.
 * Output cases go through a real file in a temporary directory and are compared as hex, while
 * input cases read from memory or from a disk file. Expected failures are caught as ZelkError and
 * compared by their message text. The process-wide buffer pool outlives single tests, so its
 * counters are compared with values taken earlier in the same test, not with fixed numbers.
 */
#include "base/binarystream.h"
#include "base/refcountbuffer.h"
#include "base/virtualfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Returns the text of the ZelkError that f throws, or an empty string when f returns normally, so
// a missing throw shows up as a mismatch with the expected message. Other exception types pass
// through and fail the test.
template <typename F> std::string thrownMessage(F f)
{
    try {
        f();
    } catch (const ZelkError &error) {
        return error.message().toStdString();
    }
    return std::string();
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

class BinaryStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The bytes that write puts into a fresh disk file.
    QByteArray written(const std::function<void(BinaryOutputStream &)> &write)
    {
        // The name is the same on every call, so opening it has to discard the bytes of the call
        // before: in ByteLayouts the two bytes of the Bools row follow a row of four.
        const QString name = dir.filePath("out.bin");
        {
            // The inner scope destroys the stream first and then the file, so the file is closed
            // before it is read back. Reading it while still open could miss buffered data.
            std::unique_ptr<RealFile> file(theFileFactory.openForWriting(name));
            BinaryOutputStream out(file.get());
            write(out);
        }
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }

    QString diskFile(const QByteArray &bytes)
    {
        const QString name = dir.filePath("in.bin");
        // WriteOnly truncates in.bin, so a caller must be done with the file from its previous
        // call. The data is flushed when this object closes on return.
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return name;
    }

    QTemporaryDir dir;
};

// Strings and byte blocks are a four-byte big-endian count followed by that many bytes. The count
// is in UTF-8 bytes, not characters, so é gives 2 and then c3a9. A fixed string stores its field
// width as the count and fills up with zeros: "abc" in a width of 4 becomes 00000004 61626300.
TEST_F(BinaryStreamTest, ByteLayouts)
{
    struct Row
    {
        const char *name;
        std::function<void(BinaryOutputStream &)> write;
        const char *bytes;
    } rows[] = {
        {"U32 1", [](BinaryOutputStream &o) { o.writeU32(1); }, "00000001"},
        {"U32 big-endian", [](BinaryOutputStream &o) { o.writeU32(0x12345678); }, "12345678"},
        {"Bools", [](BinaryOutputStream &o) { o.writeBool(true), o.writeBool(false); }, "ff00"},
        {"empty String", [](BinaryOutputStream &o) { o.writeString(""); }, "00000000"},
        {"String in UTF-8", [](BinaryOutputStream &o) { o.writeString(QString::fromUtf8("é")); },
         "00000002c3a9"},
        {"String ends at a zero character",
         [](BinaryOutputStream &o) { o.writeString(QString::fromUtf8("ab\0cd", 5)); }, "000000026162"},
        {"fixed String", [](BinaryOutputStream &o) { o.writeFixedString("abc", 4); }, "0000000461626300"},
        {"fixed String with room to spare", [](BinaryOutputStream &o) { o.writeFixedString("a", 3); },
         "00000003610000"},
        {"Bytes", [](BinaryOutputStream &o) { o.writeBytes("\x01\x02", 2); }, "000000020102"},
        {"no Bytes", [](BinaryOutputStream &o) { o.writeBytes(nullptr, 0); }, "00000000"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(hex(row.bytes).toHex().toStdString(), written(row.write).toHex().toStdString()) << row.name;
}

// The width must leave room for a closing zero byte, so four bytes do not fit a width of 4. Length
// is again measured in UTF-8: ééé is three characters but six bytes and is refused for a width of
// 6. The position stays at 4 because the check comes before the count is written.
TEST_F(BinaryStreamTest, FixedStringThatDoesNotFitWritesNothing)
{
    std::string message;
    const QByteArray bytes = written([&](BinaryOutputStream &out) {
        out.writeU32(7);
        message = thrownMessage([&] { out.writeFixedString("abcd", 4); });
        EXPECT_EQ(4, out.tell());
        message += "|" + thrownMessage([&] { out.writeFixedString(QString::fromUtf8("ééé"), 6); });
    });
    EXPECT_EQ("Fixed string is too long: abcd|Fixed string is too long: ééé", message);
    EXPECT_EQ("00000007", bytes.toHex().toStdString());
}

TEST_F(BinaryStreamTest, ReadsValuesBack)
{
    const QByteArray bytes = hex("ff0001") + hex("12345678") + hex("00000000") + hex("00000002c3a9") +
                             hex("0000000461626300") + hex("000000056162006364") + hex("00000003010203");
    ReadOnlyMemoryFile file(bytes.constData(), static_cast<size_t>(bytes.size()));
    BinaryInputStream in(&file);
    EXPECT_TRUE(in.readBool());
    EXPECT_FALSE(in.readBool());
    // The byte 01 reads as true as well, although the writer puts ff for true.
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(0x12345678u, in.readU32());
    EXPECT_EQ("", in.readString().toStdString());
    EXPECT_EQ("é", in.readString().toStdString());
    EXPECT_EQ("abc", in.readString().toStdString());
    // The count of 5 covers "ab", a zero and "cd". The text ends at the zero, yet all five bytes
    // must be consumed or the buffer below would start in the wrong place.
    EXPECT_EQ("ab", in.readString().toStdString());

    const U32 before = theBufferPool.current();
    // The caller owns one reference to the returned buffer; the unref below gives it back, which
    // brings the pool's count to its earlier value.
    RefCountBuffer *buffer = in.readBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(3u, buffer->size());
    EXPECT_EQ(0, std::memcmp(buffer->data(), "\x01\x02\x03", 3));
    buffer->unref();
    EXPECT_EQ(before, theBufferPool.current());
    EXPECT_EQ(0, file.remaining());
}

// A count from a damaged file must fail with the file's own message before anything is
// allocated for it, whatever the count.
TEST_F(BinaryStreamTest, CountsBeyondTheFileFailBeforeAllocating)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"largest count", hex("ffffffff") + "abc"},
        {"one byte short", hex("00000004") + "abc"},
        {"count without data", hex("7fffffff")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const U32 current = theBufferPool.current();
        // The total does not drop when a block is released, so a new block made for the row with a
        // count of 4 would show here even if it had been given back.
        const U32 total = theBufferPool.total();

        ReadOnlyMemoryFile memory(row.bytes.constData(), static_cast<size_t>(row.bytes.size()));
        EXPECT_EQ("Attempting to read past end of buffer",
                  thrownMessage([&] { BinaryInputStream(&memory).readString(); }));
        // The failed call has already consumed the count. Without the rewind, readBuffer would run
        // out of data while reading a count and give the same message for a different reason.
        memory.seek(0);
        EXPECT_EQ("Attempting to read past end of buffer",
                  thrownMessage([&] { BinaryInputStream(&memory).readBuffer(); }));

        const QString name = diskFile(row.bytes);
        std::unique_ptr<VirtualFile> disk(theFileFactory.openForReading(name));
        const std::string diskMessage =
            "Unable to read from " + name.toStdString() + ": unexpected end of file";
        EXPECT_EQ(diskMessage, thrownMessage([&] { BinaryInputStream(disk.get()).readString(); }));
        disk->seek(0);
        EXPECT_EQ(diskMessage, thrownMessage([&] { BinaryInputStream(disk.get()).readBuffer(); }));

        EXPECT_EQ(current, theBufferPool.current());
        EXPECT_EQ(total, theBufferPool.total());
    }

    // A count that exactly matches what is left is fine.
    const QString name = diskFile(hex("00000003") + "abc");
    std::unique_ptr<VirtualFile> disk(theFileFactory.openForReading(name));
    EXPECT_EQ("abc", BinaryInputStream(disk.get()).readString().toStdString());
}

// Claims plenty of data but fails every read, as a disk can.
class FailingFile : public ReadOnlyMemoryFile
{
public:
    // The base class is constructed before bytes is filled in, so its constructor may keep the
    // pointer but must not look at the contents.
    FailingFile() : ReadOnlyMemoryFile(bytes, sizeof(bytes)) {}
    void read(void *buffer, U32 n) override
    {
        // The first read delivers the count of 10 and the next one, for the data, fails. By then
        // the buffer has been allocated, which is the moment this test needs.
        if (_reads++ > 0)
            throw ZelkError("disk on fire");
        ReadOnlyMemoryFile::read(buffer, n);
    }

private:
    // Of the 64 bytes, 60 remain after the count, so a count of 10 passes the check against the
    // file's length.
    unsigned char bytes[64] = {0, 0, 0, 10};
    int _reads = 0;
};

TEST_F(BinaryStreamTest, BuffersAreReleasedWhenTransfersFail)
{
    const U32 current = theBufferPool.current();
    FailingFile failing;
    EXPECT_EQ("disk on fire", thrownMessage([&] { BinaryInputStream(&failing).readBuffer(); }));
    EXPECT_EQ(current, theBufferPool.current());

    RefCountBuffer *buffer = theBufferPool.getBuffer(4);
    buffer->setSize(4);
    std::memcpy(buffer->data(), "data", 4);
    EXPECT_EQ(current + 1, theBufferPool.current());
    // writeBuffer takes over the caller's reference whether it succeeds or throws. That is why
    // there is no unref here and why the failing case below fetches a new block.
    EXPECT_EQ("0000000464617461",
              written([&](BinaryOutputStream &out) { out.writeBuffer(buffer); }).toHex().toStdString());
    EXPECT_EQ(current, theBufferPool.current());

    buffer = theBufferPool.getBuffer(4);
    ReadOnlyMemoryFile readOnly("x", 1);
    EXPECT_EQ("Attempting to write to read only buffer",
              thrownMessage([&] { BinaryOutputStream(&readOnly).writeBuffer(buffer); }));
    EXPECT_EQ(current, theBufferPool.current());
}

TEST(Base64Test, EncodesWithPadding)
{
    // The bytes fb ff reach the last two characters of the alphabet: their bits split into 62, 63
    // and 60, giving +, / and 8, and one = fills the group.
    struct Row
    {
        QByteArray data;
        const char *expected;
    } rows[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},       {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {hex("fbff"), "+/8="}, {hex("000000"), "AAAA"},
    };
    for (const Row &row : rows) {
        size_t length = 0;
        // The caller owns the result and frees it with delete[], as unique_ptr<char[]> does.
        std::unique_ptr<char[]> encoded(
            base64Encode(row.data.constData(), static_cast<size_t>(row.data.size()), &length));
        ASSERT_TRUE(encoded) << row.expected;
        EXPECT_STREQ(row.expected, encoded.get());
        // Each started group of three bytes gives four characters, so "foob" gives (4 + 2) / 3 * 4
        // = 8. The closing zero is not counted.
        EXPECT_EQ((static_cast<size_t>(row.data.size()) + 2) / 3 * 4, length) << row.expected;
    }
    // Null data or a length of zero gives a null pointer, not an empty string, and the length
    // argument may be left out.
    EXPECT_EQ(nullptr, base64Encode(nullptr, 3));
    EXPECT_EQ(nullptr, base64Encode("abc", 0));
}

TEST(BinaryStreamDeathTest, StreamsNeedAFile)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BinaryInputStream(nullptr), "Assertion failed: vf \\(src/binarystream:");
    EXPECT_DEATH(BinaryOutputStream(nullptr), "Assertion failed: vf \\(src/binarystream:");
}

} // namespace
