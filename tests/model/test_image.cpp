/*
 * Checks that an image read from a file decodes, keeps the file's original bytes, shares them with
 * its clones and merges only with another image. The fixture writes picture files or arbitrary
 * bytes into a temporary directory, and the tests load them through Image::fromFile. Buffer
 * ownership is observed through theBufferPool.current(), which lives outside the fixture, so the
 * tests compare it with a count taken at their own start.
 */
#include "base/refcountbuffer.h"
#include "base/zelkerror.h"
#include "model/image.h"
#include "model/songrecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ImageTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
    // directory.
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

    // The local QFile closes on return, so the bytes are on disk before the caller opens the path.
    // EXPECT is used because ASSERT macros need a function returning void.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // PNG is lossless, so a loaded pixel can be compared exactly with the fill colour.
    QString writePng(const QString &name, int width, int height)
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(QColor(10, 20, 30));
        const QString path = _dir.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }

    // A load that succeeds is deleted and yields "(no throw)", so the caller's comparison fails
    // with readable text.
    static std::string messageOf(const QString &name, const QString &path)
    {
        try {
            delete Image::fromFile(name, path);
        } catch (const ZelkError &error) {
            return error.message().toStdString();
        }
        return "(no throw)";
    }

    QTemporaryDir _dir;
};

TEST_F(ImageTest, FromFileDecodesAPictureAndKeepsItsBytes)
{
    const QString path = writePng("band.png", 7, 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    std::unique_ptr<Image> image(Image::fromFile("band", path));
    EXPECT_EQ("band", image->name());
    EXPECT_EQ(QSize(7, 3), image->toImage().size());
    EXPECT_EQ(QColor(10, 20, 30), image->toImage().pixelColor(0, 0));
    // The sizes must agree before the next line, which reads bytes.size() bytes from the image's
    // buffer.
    ASSERT_EQ(U32(bytes.size()), image->data()->size());
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(image->data()->data()), bytes.size()));
}

TEST_F(ImageTest, FromFileFailures)
{
    const U32 handedOut = theBufferPool.current();
    EXPECT_EQ("Bad encoding", messageOf("text", write("notes.png", "just some text\n")));
    EXPECT_EQ("Bad encoding", messageOf("empty", write("empty.png", "")));
    const QString missing = _dir.filePath("missing.png");
    const std::string gone = messageOf("gone", missing);
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(0u, gone.rfind("Can't open file: " + missing.toStdString(), 0)) << gone;
    EXPECT_EQ(handedOut, theBufferPool.current()) << "a failed load gives its buffer back";
}

TEST_F(ImageTest, CloneSharesTheBytes)
{
    const U32 handedOut = theBufferPool.current();
    // A raw pointer, because the original has to be deleted midway while the clone lives on.
    auto *image = Image::fromFile("band", writePng("band.png", 4, 4));
    image->options()->set("k", "v");
    EXPECT_EQ(handedOut + 1, theBufferPool.current());

    std::unique_ptr<Image> copy(image->clone());
    EXPECT_EQ(image->data(), copy->data());
    EXPECT_EQ(handedOut + 1, theBufferPool.current());
    EXPECT_EQ(QSize(4, 4), copy->toImage().size());
    EXPECT_EQ("v", copy->options()->get("k"));
    EXPECT_FALSE(copy->equals(image)) << "image equality is identity";

    delete image;
    EXPECT_EQ(handedOut + 1, theBufferPool.current()) << "the clone still holds the bytes";
    // Decoding the raw bytes again shows that the buffer's content, not just the count, outlives
    // the original.
    EXPECT_EQ(QSize(4, 4),
              QImage::fromData(QByteArrayView(copy->data()->data(), copy->data()->size())).size());
    copy.reset();
    EXPECT_EQ(handedOut, theBufferPool.current());
}

TEST_F(ImageTest, MergeNeedsAnImage)
{
    std::unique_ptr<Image> image(Image::fromFile("a", writePng("a.png", 1, 1)));
    std::unique_ptr<Image> other(Image::fromFile("b", writePng("b.png", 2, 2)));
    other->options()->set("k", "v");
    // Options come across, but the picture stays 1x1 instead of becoming 2x2, and the differing
    // names are no obstacle.
    image->merge(other.get());
    EXPECT_EQ("v", image->options()->get("k"));
    EXPECT_EQ(QSize(1, 1), image->toImage().size());

    Automation volume("Volume");
    try {
        image->merge(&volume);
        // Without this, a merge that returned normally would bypass the catch block and the test
        // would pass.
        ADD_FAILURE() << "merge did not throw";
    } catch (const ZelkError &error) {
        EXPECT_EQ("Attempt to merge Image with an incompatible type", error.message());
    }
}

} // namespace
