/*
 * Holds a picture's encoded bytes in a shared, reference-counted buffer and decodes them on first
 * request. The constructor reads only the header, to settle whether the bytes are a picture and
 * whether it is too large; toImage does the decoding and keeps the result. fromFile runs both
 * steps and throws on failure, while an image constructed directly keeps its refusal and yields a
 * null QImage.
 */
#include "model/image.h"

#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

#include <cstdint>
#include <cstdio>

namespace {

Logger &logger()
{
    static Logger &imageLogger = Logger::getLogger("zelk.image");
    return imageLogger;
}

QByteArray bytesOf(const RefCountBuffer *data)
{
    // Wraps the buffer without copying, so the result may be used only while the buffer is alive
    // and unchanged.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data->data()), qsizetype(data->size()));
}

} // namespace

// Takes over one reference to data, which the destructor gives back; a caller that goes on using
// the buffer needs a reference of its own.
Image::Image(const QString &name, RefCountBuffer *data) : OptionsOwner(name), _data(data)
{
    ZELK_ASSERT(data);
    QByteArray bytes = bytesOf(data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    _isPicture = reader.canRead();
    _declared = reader.size();
    if (_isPicture && !_declared.isValid())
        _isPicture = false;
    // The product is taken in 64 bits: 100000 x 100000 is ten thousand million, too much for 32.
    // Exactly MAX_PIXELS still passes. An oversized image remains a picture, but one with a
    // refusal.
    if (_isPicture && qint64(_declared.width()) * _declared.height() > MAX_PIXELS) {
        _refusal = QCoreApplication::translate("Image", "%1 x %2 pixels, more than the %3 a picture may have")
                       .arg(_declared.width())
                       .arg(_declared.height())
                       .arg(MAX_PIXELS);
    }
}

bool Image::isPicture() const
{
    auto guard = lock();
    return _isPicture;
}

QSize Image::declaredSize() const
{
    auto guard = lock();
    return _declared;
}

QString Image::refusal() const
{
    auto guard = lock();
    return _refusal;
}

void Image::withhold(const QString &reason)
{
    auto guard = lock();
    // The first reason stays. It has to be set before the first toImage, which afterwards returns
    // its kept result without looking at the refusal.
    if (_refusal.isEmpty())
        _refusal = reason;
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
        throw ZelkError(QCoreApplication::translate("Image", "Image file too large: %1").arg(path));

    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throw ZelkError(QCoreApplication::translate("Image", "Failure opening file: %1").arg(errnoText()));

    RefCountBuffer *buffer = theBufferPool.getBuffer(U32(length));
    buffer->setSize(U32(length));
    const std::size_t got = length > 0 ? std::fread(buffer->data(), 1, std::size_t(length), file) : 0;
    if (got < std::size_t(length)) {
        // Taken before fclose, which may change errno.
        const QString reason = errnoText();
        std::fclose(file);
        buffer->unref();
        throw ZelkError(QCoreApplication::translate("Image", "Failure reading from file %1").arg(reason));
    }
    std::fclose(file);

    auto *image = new Image(name, buffer);
    if (!image->isPicture()) {
        delete image;
        throw ZelkError(QCoreApplication::translate("Image", "Bad encoding"));
    }
    if (!image->refusal().isEmpty()) {
        const QString reason = image->refusal();
        delete image;
        throw ZelkError(QCoreApplication::translate("Image", "Picture too large: %1").arg(reason));
    }
    // A full decode, to turn away data whose header reads well but whose pixels do not. The result
    // is kept for later calls.
    if (image->toImage().isNull()) {
        delete image;
        throw ZelkError(QCoreApplication::translate("Image", "Bad encoding"));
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
    if (_decoded)
        return _image;
    // Set before the attempt, so that a failure is remembered too: later calls return the null
    // image without decoding or logging again.
    _decoded = true;
    if (!_refusal.isEmpty()) {
        logger().warn("Image " + name() + " is not shown: " + _refusal);
        return _image;
    }
    if (!_isPicture)
        return _image;
    QByteArray bytes = bytesOf(_data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header was checked; the limit also holds if the decoder finds another size.
    reader.setAllocationLimit(int(MAX_PIXELS * 4 / (1024 * 1024)) + 1);
    if (!reader.read(&_image))
        logger().warn("Image " + name() + " is not shown: " + reader.errorString());
    return _image;
}

Image *Image::clone() const
{
    auto guard = lock();
    // The copy shares the bytes, and its destructor will drop this added reference. A refusal set
    // through withhold is passed on, as the copy's constructor cannot find it in the header.
    _data->ref();
    auto *copy = new Image(name(), _data);
    copy->withhold(_refusal);
    copy->setOptions(options()->clone());
    return copy;
}

void Image::merge(const ZelkObject *other)
{
    // Null and objects of another type both fail the cast and throw. Only options are merged; the
    // picture's bytes stay.
    const auto *theirs = dynamic_cast<const Image *>(other);
    if (!theirs)
        throw ZelkError(
            QCoreApplication::translate("Image", "Attempt to merge Image with an incompatible type"));
    mergeOptions(theirs);
}
