#pragma once

#include "output/audiowriter.h"

#include <QByteArray>

// The loudness of a normalised export written into its finished file's tags, since the
// encoding library writes only its fixed set of strings: REPLAYGAIN_TRACK_GAIN and
// REPLAYGAIN_TRACK_PEAK as Vorbis comments (FLAC, Ogg Vorbis) or ID3v2 TXXX frames (MP3), and
// R128_TRACK_GAIN in Opus (gain to -23 LUFS in 1/256 dB, as Opus players read it; they ignore
// ReplayGain's). The file is rebuilt in memory: the encoded audio is copied unchanged (Ogg
// pages after the headers renumbered when the headers take another number of pages).
//
// An MP3 whose tags the encoder put only at its end (ID3v1, 30 bytes a field) gets an ID3v2
// tag at its start with tags' texts whole beside the gain, since readers take the start's.
//
// Returns the new file, or an empty array when file is not laid out as the encoder writes it
// (or kind has no tags: WAV, or tags no gain).
QByteArray withReplayGain(const QByteArray &file, ExportFormat::Kind kind, const AudioTags &tags);
