/*
 * Takes a finished audio file as bytes and rebuilds it with its loudness tags added. One entry
 * point turns the gain into key and value pairs, then hands them to the rebuilder for the
 * container: FLAC blocks, Ogg pages or an ID3v2 tag. FLAC and Ogg share one routine that rewrites
 * a comment list, while MP3 builds its frames itself. Each step checks lengths before it copies,
 * and an empty array passed back up means that the layout was not understood. No state is kept
 * between calls, and the input array is never changed.
 */
#include "output/replaygaintags.h"

#include <QtEndian>

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Comments = std::vector<std::pair<QByteArray, QByteArray>>;

// Keys are in upper case here because addComments compares them with upper-cased existing keys.
Comments commentsFor(ExportFormat::Kind kind, const AudioTags::ReplayGain &gain)
{
    if (kind == ExportFormat::Opus) {
        // Gain to -23 LUFS, where ReplayGain's is to -18.
        const long q78 = std::lround((gain.trackGainDb - 5.0) * 256.0);
        // The value is a whole number of 1/256 dB held to the signed 16-bit range. A track gain of
        // -3.2 dB gives (-3.2 - 5) × 256 = -2099.2, written as "-2099".
        return {{"R128_TRACK_GAIN", QByteArray::number(qBound(-32768L, q78, 32767L))}};
    }
    // A minus sign comes from the number itself, a plus has to be put in front: 1.5 becomes "+1.50
    // dB", and a peak of 0.5 becomes "0.500000".
    return {{"REPLAYGAIN_TRACK_GAIN",
             QByteArray::number(gain.trackGainDb, 'f', 2).prepend(gain.trackGainDb >= 0 ? "+" : "") + " dB"},
            {"REPLAYGAIN_TRACK_PEAK", QByteArray::number(gain.trackPeak, 'f', 6)}};
}

// Reads little-endian 32-bit lengths without leaving data.
struct Reader
{
    // Held by reference, so the array must outlive the reader.
    const QByteArray &data;
    // Offset of the next unread byte from the start of data; a failed read leaves it where it was.
    qsizetype at;
    // Once false it stays false, so a caller can make several reads and test it afterwards.
    bool ok = true;

    quint32 u32le()
    {
        if (at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        const quint32 v = qFromLittleEndian<quint32>(data.constData() + at);
        at += 4;
        return v;
    }
    QByteArray bytes(quint32 n)
    {
        // A failed length read returns 0, which would pass the size test; checking ok first keeps
        // that failure from looking like an empty string.
        if (!ok || qsizetype(n) > data.size() - at) {
            ok = false;
            return {};
        }
        const QByteArray b = data.mid(at, qsizetype(n));
        at += qsizetype(n);
        return b;
    }
};

void putLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A Vorbis comment list (as in FLAC, Ogg Vorbis and Opus) starting at from in packet, with
// added appended; what follows the list (Vorbis' framing bit, Opus' extra data) is kept.
// Empty when the list runs past the packet.
QByteArray addComments(const QByteArray &packet, qsizetype from, const Comments &added)
{
    Reader r{packet, from};
    const QByteArray vendor = r.bytes(r.u32le());
    const quint32 count = r.u32le();
    // Each comment takes at least the four bytes of its length, so a count above the packet's size
    // cannot be true and is refused before the loop.
    if (!r.ok || count > quint32(packet.size()))
        return {};
    std::vector<QByteArray> comments;
    for (quint32 i = 0; i < count && r.ok; ++i)
        comments.push_back(r.bytes(r.u32le()));
    if (!r.ok)
        return {};
    // A normalised file says its own gain only once.
    std::vector<QByteArray> kept;
    for (const QByteArray &c : comments) {
        // Keys are compared without regard to case: an existing "replaygain_track_gain=..." is
        // dropped when REPLAYGAIN_TRACK_GAIN is added.
        const QByteArray key = c.left(c.indexOf('=')).toUpper();
        if (std::none_of(added.begin(), added.end(), [&](const auto &a) { return a.first == key; }))
            kept.push_back(c);
    }
    for (const auto &[key, value] : added)
        kept.push_back(key + "=" + value);
    // Whatever stands before the list, such as the magic of an Ogg comment packet, is copied as it
    // is.
    QByteArray out = packet.left(from);
    putLe32(out, quint32(vendor.size()));
    out += vendor;
    putLe32(out, quint32(kept.size()));
    for (const QByteArray &c : kept) {
        putLe32(out, quint32(c.size()));
        out += c;
    }
    // The reader now stands just past the last old comment, so this is exactly what followed the
    // list.
    out += packet.mid(r.at);
    return out;
}

QByteArray flac(const QByteArray &file, const Comments &added)
{
    if (!file.startsWith("fLaC"))
        return {};
    struct Block
    {
        int type;
        QByteArray data;
    };
    std::vector<Block> blocks;
    qsizetype at = 4;
    // Walks the metadata blocks up to the one flagged as last; at then points to the first byte of
    // encoded audio.
    for (bool last = false; !last;) {
        if (at + 4 > file.size())
            return {};
        const auto header = static_cast<unsigned char>(file[at]);
        last = (header & 0x80) != 0;
        // The four header bytes are read as one big-endian number and the mask removes the flag
        // and type byte, leaving the 24-bit length.
        const qsizetype length = qsizetype(qFromBigEndian<quint32>(file.constData() + at) & 0xFFFFFF);
        if (length > file.size() - at - 4)
            return {};
        blocks.push_back({header & 0x7F, file.mid(at + 4, length)});
        at += 4 + length;
    }
    constexpr int COMMENTS = 4;
    bool found = false;
    for (Block &b : blocks) {
        if (b.type == COMMENTS) {
            // In FLAC the list starts at the block's first byte, with no magic before it.
            b.data = addComments(b.data, 0, added);
            if (b.data.isEmpty())
                return {};
            found = true;
        }
    }
    if (!found) {
        QByteArray fresh;
        const QByteArray vendor = "Zelk";
        putLe32(fresh, quint32(vendor.size()));
        fresh += vendor;
        // A list with no comments yet, so that addComments can fill it like an existing one.
        putLe32(fresh, 0);
        // After the stream's information, which must come first.
        blocks.insert(blocks.begin() + 1, Block{COMMENTS, addComments(fresh, 0, added)});
    }
    QByteArray out = "fLaC";
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A block's length field has 24 bits; a list grown beyond that cannot be stored.
        if (blocks[i].data.size() > 0xFFFFFF)
            return {};
        char h[4];
        qToBigEndian(quint32(blocks[i].data.size()), h);
        // The size's top byte is zero after the check above, so it can be replaced by type and
        // flag. The last flag is worked out anew because an inserted block may now be the final
        // one: a final comment block of 40 bytes gets 84 00 00 28 (hex).
        h[0] = char(blocks[i].type | (i + 1 == blocks.size() ? 0x80 : 0));
        out.append(h, 4);
        out += blocks[i].data;
    }
    out += file.mid(at);
    return out;
}

QByteArray ogg(const QByteArray &file, ExportFormat::Kind kind, const Comments &added)
{
    // The headers: identification, comments (and Vorbis' setup), ending a page each time.
    const int headers = kind == ExportFormat::Opus ? 2 : 3;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.constData(), size_t(file.size()));
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_stream_state in;
    bool inOpen = false;
    std::vector<QByteArray> packets;
    qsizetype consumed = 0;
    int headerPages = 0;
    ogg_page page;
    bool ok = true;
    while (ok && int(packets.size()) < headers) {
        // The whole file is already in the buffer, so a result other than 1 means a missing page
        // or bytes that are not a page, not a need for more data.
        if (ogg_sync_pageout(&sync, &page) != 1) {
            ok = false;
            break;
        }
        // Counts the bytes of the pages taken so far; after the headers it is the offset where the
        // remaining pages start.
        consumed += page.header_len + page.body_len;
        ++headerPages;
        if (!inOpen) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            inOpen = true;
        }
        // Fails for a page whose serial number differs from the first page's, so interleaved
        // streams are refused here.
        ok = ogg_stream_pagein(&in, &page) == 0;
        ogg_packet packet;
        // The packet's bytes belong to the stream state, hence the copy into packets.
        while (ok && int(packets.size()) < headers && ogg_stream_packetout(&in, &packet) == 1)
            packets.emplace_back(reinterpret_cast<const char *>(packet.packet), qsizetype(packet.bytes));
    }
    // Read before the state is cleared, since the rebuilt header pages must carry the same serial
    // number as the audio pages.
    const int serial = inOpen ? in.serialno : 0;
    if (inOpen)
        ogg_stream_clear(&in);
    // The pages up to the last header must hold nothing else.
    const char *magic = kind == ExportFormat::Opus ? "OpusTags" : "\x03vorbis";
    const qsizetype magicLength = qsizetype(std::strlen(magic));
    // When ok is still true the loop above has gathered all the headers, so packets[1] exists.
    if (ok && !packets[1].startsWith(QByteArray(magic, magicLength)))
        ok = false;
    QByteArray comments = ok ? addComments(packets[1], magicLength, added) : QByteArray();
    if (comments.isEmpty()) {
        ogg_sync_clear(&sync);
        return {};
    }
    packets[1] = comments;

    QByteArray out;
    ogg_stream_state outStream;
    ogg_stream_init(&outStream, serial);
    int pages = 0;
    const auto flush = [&] {
        ogg_page p;
        // A header larger than one page is spread over several, so flushing goes on until nothing
        // is left.
        while (ogg_stream_flush(&outStream, &p) != 0) {
            out.append(reinterpret_cast<const char *>(p.header), p.header_len);
            out.append(reinterpret_cast<const char *>(p.body), p.body_len);
            ++pages;
        }
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet = {};
        packet.packet = reinterpret_cast<unsigned char *>(packets[i].data());
        packet.bytes = long(packets[i].size());
        // Marks the beginning of the stream, which only the first page may carry.
        packet.b_o_s = i == 0 ? 1 : 0;
        packet.packetno = ogg_int64_t(i);
        ogg_stream_packetin(&outStream, &packet);
        // The identification header has a page of its own.
        if (i == 0)
            flush();
    }
    // Ends the page after the last header, so that the following audio pages can be appended
    // whole.
    flush();
    ogg_stream_clear(&outStream);

    // With the page count unchanged the old page numbers still fit, and the rest is copied byte
    // for byte.
    if (pages == headerPages) {
        ogg_sync_clear(&sync);
        return out + file.mid(consumed);
    }
    // The audio pages follow on with their numbers moved.
    const int shift = pages - headerPages;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        consumed += page.header_len + page.body_len;
        // The page number is the little-endian field at byte 18 of the header. If the headers took
        // 2 pages and now take 3, audio page 2 becomes page 3.
        qToLittleEndian(quint32(ogg_page_pageno(&page) + shift), page.header + 18);
        // The checksum covers the header too, so it must be computed after the number is changed.
        ogg_page_checksum_set(&page);
        out.append(reinterpret_cast<const char *>(page.header), page.header_len);
        out.append(reinterpret_cast<const char *>(page.body), page.body_len);
    }
    ogg_sync_clear(&sync);
    // The loop also stops at bytes that are not a whole page; the total then falls short and the
    // result is refused rather than cut off.
    return consumed == file.size() ? out : QByteArray();
}

// ID3v2 sizes hold seven bits in each byte, the top bit clear: 00 00 02 01 is 2 × 128 + 1 = 257.
quint32 syncSafe(const char *b)
{
    const auto *u = reinterpret_cast<const unsigned char *>(b);
    return (quint32(u[0] & 0x7F) << 21) | (quint32(u[1] & 0x7F) << 14) | (quint32(u[2] & 0x7F) << 7) |
           quint32(u[3] & 0x7F);
}

// The reverse of syncSafe, filled from the last byte; four bytes hold 28 bits.
void putSyncSafe(char *b, quint32 v)
{
    for (int i = 3; i >= 0; --i) {
        b[i] = char(v & 0x7F);
        v >>= 7;
    }
}

// One ID3v2 frame; text in UTF-8, which needs version 4.
QByteArray id3Frame(int version, const char *id, const QByteArray &body)
{
    char header[10] = {id[0], id[1], id[2], id[3], 0, 0, 0, 0, 0, 0};
    // Version 4 has sync-safe frame sizes, version 3 plain ones: 200 bytes are 00 00 01 48 in the
    // first and 00 00 00 C8 in the second (hex).
    if (version == 4)
        putSyncSafe(header + 4, quint32(body.size()));
    else
        qToBigEndian(quint32(body.size()), header + 4);
    return QByteArray(header, 10) + body;
}

QByteArray mp3(const QByteArray &file, const AudioTags &tags, const Comments &added)
{
    int version = 4;
    QByteArray frames;
    qsizetype audio = 0;
    if (file.startsWith("ID3")) {
        if (file.size() < 10)
            return {};
        version = file[3];
        const auto flags = static_cast<unsigned char>(file[5]);
        // Unsynchronised, extended or footed tags are not what the encoder writes.
        if ((version != 3 && version != 4) || (flags & 0xD0) != 0)
            return {};
        // The size in the tag header leaves out the header's own ten bytes, hence the 10 added or
        // subtracted below.
        const qsizetype size = syncSafe(file.constData() + 6);
        if (size > file.size() - 10)
            return {};
        qsizetype at = 10;
        // A frame's identifier cannot start with a zero byte, so a zero here is the start of the
        // padding.
        while (at + 10 <= 10 + size && file[at] != 0) {
            const quint32 length = version == 4 ? syncSafe(file.constData() + at + 4)
                                                : qFromBigEndian<quint32>(file.constData() + at + 4);
            if (qsizetype(length) > 10 + size - at - 10)
                return {};
            at += 10 + qsizetype(length);
        }
        // The frames without the padding after them.
        frames = file.mid(10, at - 10);
        // Skips the old tag with its padding, as a new header and the kept frames take its place.
        audio = 10 + size;
    } else {
        // The encoder put its tags only at the end, cut to 30 bytes each, where readers
        // look for them only when the start has none: the new tag at the start has them too.
        const QByteArray encoding(1, version == 4 ? '\x03' : '\x00');
        const std::pair<const char *, QString> texts[] = {
            {"TIT2", tags.title}, {"TPE1", tags.artist}, {"TALB", tags.album}, {"TSSE", "Zelk"}};
        for (const auto &[id, text] : texts) {
            if (!text.isEmpty())
                frames += id3Frame(version, id, encoding + text.toUtf8());
        }
        // A comment frame has a language code and a description before its text; the description
        // is empty here, just its closing zero.
        if (!tags.comment.isEmpty())
            frames +=
                id3Frame(version, "COMM", encoding + "eng" + QByteArray(1, '\0') + tags.comment.toUtf8());
    }
    for (const auto &[key, value] : added) {
        // The first byte selects Latin-1, enough for these ASCII keys and values; a zero byte
        // separates the key from the value.
        QByteArray body(1, '\0');
        body += key;
        body += '\0';
        body += value;
        frames += id3Frame(version, "TXXX", body);
    }
    char header[10] = {'I', 'D', '3', char(version), 0, 0, 0, 0, 0, 0};
    // Counts the frames only, without the header's ten bytes; the new tag has no padding.
    putSyncSafe(header + 6, quint32(frames.size()));
    return QByteArray(header, 10) + frames + file.mid(audio);
}

} // namespace

QByteArray withReplayGain(const QByteArray &file, ExportFormat::Kind kind, const AudioTags &tags)
{
    // Needed before the dereference below; without a gain there is nothing to write, and the empty
    // result tells the caller so.
    if (!tags.replayGain)
        return {};
    const Comments added = commentsFor(kind, *tags.replayGain);
    switch (kind) {
    case ExportFormat::Flac:
        return flac(file, added);
    case ExportFormat::Vorbis:
    case ExportFormat::Opus:
        return ogg(file, kind, added);
    case ExportFormat::Mp3:
        return mp3(file, tags, added);
    case ExportFormat::Wav:
        break;
    }
    return {};
}
