#include "model/image.h"

#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"

#include <QByteArrayView>
#include <QFile>

#include <cstdint>
#include <cstdio>

Image::Image(const QString &name, RefCountBuffer *data) : OptionsOwner(name), _data(data)
{
    ZELK_ASSERT(data);
    _image.loadFromData(QByteArrayView(reinterpret_cast<const char *>(data->data()), data->size()));
}

Image::~Image()
{
    _data->unref();
}

Image *Image::fromFile(const QString &name, const QString &path)
{
    const long length = fileLength(path);
    // Song files store an image's bytes with a 32-bit count.
    if (length < 0 || std::uintmax_t(length) > UINT32_MAX)
        throw ZelkError("Image file too large: " + path);

    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throw ZelkError("Failure opening file: " + errnoText());

    RefCountBuffer *buffer = theBufferPool.getBuffer(U32(length));
    buffer->setSize(U32(length));
    const std::size_t got = length > 0 ? std::fread(buffer->data(), 1, std::size_t(length), file) : 0;
    if (got < std::size_t(length)) {
        const QString reason = errnoText();
        std::fclose(file);
        buffer->unref();
        throw ZelkError("Failure reading from file " + reason);
    }
    std::fclose(file);

    auto *image = new Image(name, buffer);
    if (image->toImage().isNull()) {
        delete image;
        throw ZelkError("Bad encoding");
    }
    return image;
}

RefCountBuffer *Image::data() const
{
    auto guard = lock();
    return _data;
}

QImage Image::toImage() const
{
    auto guard = lock();
    return _image;
}

Image *Image::clone() const
{
    auto guard = lock();
    _data->ref();
    auto *copy = new Image(name(), _data);
    copy->setOptions(options()->clone());
    return copy;
}

void Image::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const Image *>(other);
    if (!theirs)
        throw ZelkError("Attempt to merge Image with an incompatible type");
    mergeOptions(theirs);
}
