// qxcommon/include/qxcommon/graphics.h
//
// Graphics: the generic 8-bit palette image every graphics operation works
// on, its transparency record, the colour-safe palette, and GIF reading and
// writing.
//
// Result codes, returned by every operation of this header:
//   0   success
//   2   the output file cannot be created
//   5   the data is not in the expected format, an argument is out of range,
//       or a required pointer is null
//   7   the file name has no supported extension
//   8   memory cannot be obtained
//   13  the input file cannot be opened
//
// Thread safety: the operations keep no shared state; a graphic and its
// transparency record may be used by one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <qxcommon/frame.h>

// --- The generic graphic -----------------------------------------------------

/// An 8-bit palette image in one heap block: a 40-byte header with the
/// layout of a Windows bitmap info header, a 256-entry palette (red, green,
/// blue), then width * height pixel indices, rows top to bottom without
/// padding (reach them with GenericGraphicPixels, 808 bytes into the block).
/// Every operation that hands out a graphic gives the caller the block, to be
/// released with free().
///
/// An icon graphic goes on after its pixels with its AND mask: width * height
/// / 8 bytes, bottom row first, bit 7 the leftmost pixel, a set bit marking a
/// transparent pixel.
struct GenericGraphic {
  uint32_t headerSize;       ///< always 40
  uint32_t width;            ///< pixels per row
  uint32_t height;           ///< rows
  uint16_t planes;           ///< always 1
  uint16_t bitsPerPixel;     ///< always 8
  uint32_t compression;      ///< always 0
  uint32_t imageSize;        ///< always 0
  uint32_t xPelsPerMeter;    ///< always 0
  uint32_t yPelsPerMeter;    ///< always 0
  uint32_t colorsUsed;       ///< always 0
  uint32_t colorsImportant;  ///< always 0
  unsigned char palette[768];  ///< 256 entries of red, green, blue
};

/// The palette index a graphic treats as transparent, when `enabled` is
/// non-zero. Callers own the record; a null record counts as disabled and is
/// never written.
struct GenericTransparency {
  int enabled;
  unsigned char index;
};

#ifdef __cplusplus
static_assert(offsetof(GenericGraphic, palette) == 40, "the header is 40 bytes");
static_assert(sizeof(GenericGraphic) == 808, "the pixels start 808 bytes into the block");

/// The first pixel of `g` (its top-left corner).
inline unsigned char* GenericGraphicPixels(GenericGraphic* g) {
  return reinterpret_cast<unsigned char*>(g) + sizeof(GenericGraphic);
}
inline const unsigned char* GenericGraphicPixels(const GenericGraphic* g) {
  return reinterpret_cast<const unsigned char*>(g) + sizeof(GenericGraphic);
}
#endif

QX_BEGIN_EXTERN_C

/// Allocates a graphic of `width` x `height` pixels (808 + width * height
/// bytes, zero-filled) and writes its header. With a record, the graphic gets
/// the colour-safe palette and the record becomes enabled with index 217;
/// without one the palette is all black. 0, or 8 when memory cannot be had
/// (then *result is unchanged); 5 for a null `result`.
QX_API int AllocateGenericGraphic(GenericGraphic** result, unsigned width, unsigned height,
                                  GenericTransparency* transparency);

// --- Transparency ------------------------------------------------------------

/// Disables the record and sets its index to 0. Returns 0 (also for null).
QX_API int InitializeTransparency(GenericTransparency* transparency);

/// Gives an image without transparency the default transparent index: an
/// enabled record is left as it is; otherwise the record becomes enabled with
/// index 253 and palette entry 253 light grey (192, 192, 192). A null record
/// counts as disabled: the palette entry is set, the record not written.
/// Returns 0; a null graphic is left alone.
QX_API int SetTransparency(GenericGraphic* graphic, GenericTransparency* transparency);

/// Every pixel equal to the record's index becomes `newIndex`, whether or not
/// the record is enabled; the record and the palette are not changed.
/// Returns 0; does nothing for a null graphic or record.
QX_API int ReplaceTransparency(GenericGraphic* graphic, GenericTransparency* transparency,
                               unsigned char newIndex);

// --- The colour-safe palette -------------------------------------------------

/// Maps the image onto the fixed colour-safe palette (entries 0-215 the
/// 6 x 6 x 6 cube of levels 0x00, 0x33 ... 0xFF with red varying slowest,
/// 216 grey 0x93, 217-255 black) and makes 217 the transparent index:
/// pixels equal to an enabled record's index become 217, every other pixel
/// the cube entry nearest its colour, and the record becomes enabled at 217.
/// A graphic whose palette already is the colour-safe one is left entirely
/// alone (its record too). Returns 0; a null graphic is left alone, a null
/// record counts as disabled and is not written.
QX_API int CreateColorSafePalette(GenericGraphic* graphic, GenericTransparency* transparency);

// --- GIF reading -------------------------------------------------------------

/// Loads the first image of the GIF file at `path` (Windows or POSIX form).
/// The graphic has the logical screen's size; the image sits at its top-left
/// corner, clipped to the screen, and pixels the image data does not reach
/// are 0, as are palette entries the colour tables do not set. Corrupt or
/// truncated image data is not an error: the rows completed before it are
/// kept. The record is written only when the file names a transparent index
/// (possibly also when the load then fails).
/// 0 with *result owning a new graphic; 13 when the file cannot be opened,
/// 5 for data that is not a GIF (bad signature, short header, colour table or
/// descriptor, a stray byte between blocks, no image), 8 for memory; on any
/// failure nothing is handed out. 5 for a null `path` or `result`.
QX_API int AllocateAndLoadGIFFile(const char* path, GenericGraphic** result,
                                  GenericTransparency* transparency);

/// Decodes a GIF stream positioned at its first byte into `graphic`, whose
/// block the caller guarantees holds at least 808 + screen width * screen
/// height bytes (the logical screen of the stream's header). Reads the stream
/// up to the end of the first image's data. Results as for
/// AllocateAndLoadGIFFile, without 13; 5 for a null file or graphic.
QX_API int UnpackGIFToGEN(FILE* file, GenericGraphic* graphic, GenericTransparency* transparency);

// --- GIF writing -------------------------------------------------------------

/// Writes `graphic` as a single-image GIF87a at the stream's position: the
/// full palette as the global table, a graphic control extension naming the
/// transparent index when the record is enabled, one image covering the
/// screen, LZW data at minimum code size 8, the trailer. The stream stays
/// open and the caller checks it for write errors (ferror).
/// 0; 5 for a null stream or graphic, or a width or height above 65535
/// (nothing is written); 5 for a graphic without pixels, after writing
/// everything up to the minimum code size (an incomplete file).
QX_API int ConvertGENToGIF_FILE(FILE* stream, GenericGraphic* graphic,
                                GenericTransparency* transparency);

QX_END_EXTERN_C
