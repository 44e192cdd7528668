// qxcommon/include/qxcommon/graphics.h
//
// Graphics: the generic 8-bit palette image every graphics operation works
// on, its transparency record, the colour-safe palette, GIF reading and
// writing, BMP and icon reading, composition, and cell references.
//
// Result codes, returned by every operation of this header:
//   0   success
//   2   the output file cannot be created, or a tint rectangle holds more
//       colours than the palette has free entries
//   5   the data is not in the expected format, an argument is out of range,
//       or a required pointer is null
//   7   the file name has no supported extension, or the image is of a kind
//       that is not read (a BMP depth, an icon size)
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

// --- Loading any image file -------------------------------------------------

/// Clears the record, then loads `path` by the last four characters of its
/// name, compared without regard to ASCII case: ".gif" (AllocateAndLoadGIFFile),
/// ".bmp" (AllocateAndLoadBMPFile), ".ico" (AllocateAndLoadICOFile). 5 for a
/// name shorter than 5 characters or a null `path` or `result`, 7 for any
/// other ending; otherwise the reader's result.
QX_API int AllocateAndLoadGraphicsFile(const char* path, GenericGraphic** result,
                                       GenericTransparency* transparency);

// --- BMP reading ---------------------------------------------------------------
//
// Read: 1, 4 and 8 bits per pixel, uncompressed, RLE8 (8 bits) and RLE4
// (4 bits), with a 40-byte info header and rows stored bottom first. Other
// compression values are read as uncompressed rows. Top-down bitmaps
// (negative height) and other depths are not read.

/// Loads the BMP file at `path` (Windows or POSIX form); the record is not
/// used (a BMP names no transparent index). A colour table shorter than
/// 2^bits entries leaves the rest of the palette black, one longer is cut;
/// the pixels are read from the file header's offset (0: right behind the
/// table) to the end of the file. Run-length data that ends early ends the
/// bitmap: everything not reached is index 0.
/// 0 with *result owning a new graphic; 13 when the file cannot be opened
/// (also while another open holds it denying readers); 5 for a file that is
/// not a BMP (short headers, no "BM", reserved words
/// set, an info header size other than 40, a negative width or height, a
/// table or pixel offset past the end, fewer uncompressed pixel bytes than
/// the rows need); 7 for a depth other than 1, 4 or 8 bits; 8 for memory.
/// Nothing is handed out on failure.
QX_API int AllocateAndLoadBMPFile(const char* path, GenericGraphic** result,
                                  GenericTransparency* transparency);

/// Converts an in-memory bitmap into a new graphic. `dib` is a 40-byte info
/// header followed by a full colour table of 2^bits RGB quads and then the
/// pixels; the caller guarantees that much memory, and for uncompressed data
/// every row (run-length data is read up to its end-of-bitmap escape). The
/// record is not used. 0; 5 for a negative width or height or a null
/// argument; 7 for a depth other than 1, 4 or 8; 8 for memory.
QX_API int AllocateAndLoadBMP(const void* dib, GenericGraphic** result, GenericTransparency* transparency);

/// Converts the bitmap `dib` (laid out as for AllocateAndLoadBMP) into
/// `graphic`, whose block the caller guarantees holds at least 808 + width *
/// height bytes: header, palette (entries past 2^bits black) and upright
/// pixels. 0; 5 or 7 as AllocateAndLoadBMP, and then `graphic` is untouched.
QX_API int ConvertBMPToGEN(const void* dib, GenericGraphic* graphic);

// --- Icon reading ---------------------------------------------------------------
//
// Read: the first image of an icon file, when it is a 32 x 32 icon at 4 bits
// per pixel with a 40-byte info header (uncompressed; PNG-compressed images
// are not read). It comes out as an icon graphic: its AND mask behind the
// pixels, its masked pixels set to the record's index.

/// Clears the record and loads the first image of the icon file at `path`:
/// the record becomes enabled with index 253, palette entry 253 light grey,
/// and every masked pixel 253. A null record: the same, with a record of the
/// call's own. 0 with *result owning a new icon graphic; 13 when the file
/// cannot be opened; 5 for a bad directory (not reserved 0 and type 1, no
/// image, fewer entries than announced) or a first image shorter than 744
/// bytes or reaching past the end of the file; 7 for an image that is not a
/// 32 x 32 icon at 4 bits; 8 for memory.
QX_API int AllocateAndLoadICOFile(const char* path, GenericGraphic** result,
                                  GenericTransparency* transparency);

/// Converts one icon image as stored in an icon file (info header, 16-entry
/// colour table, XOR pixels, AND mask; its header height 32 or 64) into a new
/// icon graphic; the caller guarantees the 744 bytes of a 32 x 32 image.
/// SetTransparency then applies: an enabled record keeps its index and the
/// masked pixels take it; a disabled one becomes enabled with 253. 0; 5 for a
/// null argument; 7 for an image that is not a 32 x 32 icon at 4 bits; 8 for
/// memory.
QX_API int AllocateAndLoadICO(const void* iconImage, GenericGraphic** result,
                              GenericTransparency* transparency);

/// Writes the icon file `path` as a GIF file of the same name with the
/// extension "gif" (added when the name has none), transparent index 253. An
/// existing GIF of that name is first moved to the extension "old" (an older
/// ".old" file is deleted). The icon's load result when it cannot be
/// loaded; 5 when the GIF name would be MAX_PATH characters or longer (no
/// file is touched); 2 when the existing GIF cannot be moved aside (it is
/// left as it was), or the new one cannot be created, written or closed;
/// else the writer's result.
QX_API int ConvertICOToGIF(const char* path);

// --- Composition -----------------------------------------------------------------
//
// Coordinates are pixel positions from the top-left corner (column, row).
// Colour distance is the sum of the absolute differences of red, green and
// blue; among equally near entries the lowest index wins. A null record
// counts as disabled and is never written.

/// Merges the source's colours into the target's palette and remaps both
/// images so that both show their colours through the one merged palette,
/// which is also copied into the source. The target's entries in use (its
/// pixels and an enabled transparent index) are folded (equal colours become
/// one entry) and compacted to the front, the record following its index.
/// An enabled source record then takes a slot: the target's transparent
/// index when the target's record is enabled; else, with a full palette,
/// entry 254, whose target pixels move to the nearest other entry (so target
/// pixels of colour 254 may change colour); else a new entry. Each source
/// colour then maps to the first equal entry (never either transparent slot),
/// a new entry while there is room, else the nearest entry. Both records may
/// change. Returns 0; nothing happens for a null graphic or when both are the
/// same graphic.
QX_API int MergePalettes(GenericGraphic* target, GenericGraphic* source, GenericTransparency* targetTransparency,
                         GenericTransparency* sourceTransparency);

/// Merges the palettes, then pastes the whole source with its top-left
/// corner at (x, y), cut at the target's edges; with an enabled source
/// record its transparent pixels are not copied. x equal to the target's
/// width (or y its height) pastes nothing. 0; 5 when x exceeds the width or
/// y the height, or for a null graphic (nothing changed). A graphic pasted
/// onto itself is copied through a temporary copy and its palette is not
/// merged; 8 when that copy cannot be had.
QX_API int MergeGENToGEN(GenericGraphic* target, GenericGraphic* source, GenericTransparency* targetTransparency,
                         GenericTransparency* sourceTransparency, unsigned x, unsigned y);

/// As MergeGENToGEN for the source rectangle (sourceLeft, sourceTop) to
/// (sourceRight, sourceBottom), inclusive; the right and bottom edges are
/// lowered to the source's last column and row. 5, with nothing changed,
/// when x or y is not inside the target, the source has no pixels, or the
/// rectangle is empty once lowered (sourceLeft above sourceRight, sourceTop
/// above sourceBottom).
QX_API int MergeGENToGENWithClip(GenericGraphic* target, GenericGraphic* source,
                                 GenericTransparency* targetTransparency,
                                 GenericTransparency* sourceTransparency, unsigned x, unsigned y,
                                 unsigned sourceLeft, unsigned sourceRight, unsigned sourceTop,
                                 unsigned sourceBottom);

/// Merges the palettes, then pastes the icon graphic `icon` at (x, y)
/// through its AND mask: a pixel under a clear bit is copied; one under a set
/// bit becomes `maskColour` when `useMaskColour` is non-zero (an index into
/// the merged palette, which the merge may have moved) and is left alone
/// otherwise. `icon` must come from the icon reader. 0; 5 when x exceeds the
/// target's width or y its height, for a null graphic, or when `icon` is not
/// 32 x 32 or is the target (nothing changed).
QX_API int MergeICOToGEN(GenericGraphic* target, GenericGraphic* icon, GenericTransparency* targetTransparency,
                         GenericTransparency* iconTransparency, unsigned x, unsigned y, int useMaskColour,
                         unsigned char maskColour);

/// Sets every pixel of the icon graphic `icon` that its AND mask marks to the
/// record's index (enabled or not), over the top `height` rows and left
/// `width` columns, each cut to the icon's own size; the mask's rows are
/// the icon's width / 8 bytes. Returns 0; nothing happens for a null graphic
/// or record.
QX_API int MergeIconMasks(GenericGraphic* icon, unsigned width, unsigned height, GenericTransparency* transparency);

/// Copies the rectangle (left, top) to (right, bottom), inclusive, into a
/// new graphic with the source's whole palette; a right of 0 means the last
/// column, a bottom of 0 the last row. 0 with *result owning the copy; 5,
/// with nothing handed out, for a null argument or unless left <= right <
/// width and top <= bottom < height; 8 for memory.
QX_API int ClipGEN(GenericGraphic* source, GenericGraphic** result, unsigned left, unsigned right, unsigned top,
                   unsigned bottom);

/// Draws one-pixel lines every `spacing` pixels (rows and columns spacing -
/// 1, 2 * spacing - 1, ...) in the first black palette entry (0 when there
/// is none). Returns 0; a spacing of 0 or a null graphic changes nothing.
QX_API int AddHashLines(GenericGraphic* graphic, unsigned spacing);

/// Draws a frame `thickness` pixels wide around the rectangle at (x, y) of
/// `width` x `height` pixels, cut at the image's edges, in the first palette
/// entry of that colour. Without one, the entry above the image's highest
/// pixel value takes the colour (it may be a record's transparent index, as
/// no record is given); when that value is 255, the nearest entry is used
/// and the palette is left alone. Returns 0; a null graphic or one without
/// pixels is left alone.
QX_API int HighlightGraphic(GenericGraphic* graphic, unsigned char red, unsigned char green, unsigned char blue,
                            unsigned x, unsigned y, unsigned width, unsigned height, unsigned thickness);

/// Darkens (`darken` non-zero: subtracts the colour, stopping at 0) or
/// lightens (adds it, stopping at 255) every palette entry up to the image's
/// highest pixel value m, after giving each distinct value inside the
/// rectangle (cut at the image's edges) a private copy at m + 1, m + 2 ...,
/// so that only the outside changes. The copies may land on a record's
/// transparent index, as no record is given. 0; 2 when the rectangle holds
/// more distinct values than the 255 - m entries above m (nothing changed);
/// 0 with nothing changed for a null graphic or one without pixels.
QX_API int TintGraphic(GenericGraphic* graphic, unsigned char red, unsigned char green, unsigned char blue,
                       int darken, unsigned x, unsigned y, unsigned width, unsigned height);

// --- Cell references -------------------------------------------------------------
//
// A cell reference is column letters and a row number ("B12"): columns in
// bijective base 26 (A = 1 ... Z = 26, AA = 27, ZZ = 702, AAA = 703), rows
// from 1. The scale is the cell's size in pixels.

/// Parses `text`: the column is the first run of letters (either case), the
/// row the number from the first digit 1-9 anywhere in the text. Upper-cases
/// `text` in place (ASCII only) and, on success, rewrites it as the letters
/// followed by the row number, cut to `textSize` - 1 characters; with a
/// `textSize` of 0 or less nothing is written. *x and *y get the cell's
/// top-left pixel, (column - 1) * scale and (row - 1) * scale (0 for a scale
/// of 0). 0; 5 for a null argument, no letter or no digit 1-9, a row above
/// 2147483647, or a column or coordinate that does not fit 32 bits (then *x
/// and *y are 0 and the text is not rewritten).
QX_API int ConvertStringToCoor(char* text, int textSize, unsigned scale, unsigned* x, unsigned* y);

/// Appends the column letters of the cell holding pixel (x, y) to the text
/// in `reference` (within `referenceSize`), copies the whole of `reference`
/// then into `column`, appends the row number (unsigned decimal) to
/// `reference` and copies it alone into `row`, each cut to its size - 1.
/// 0; 5, with nothing written, for a scale of 0 or a null buffer.
QX_API int ConvertCoorToString(unsigned x, unsigned y, unsigned scale, char* reference, unsigned referenceSize,
                               char* column, unsigned columnSize, char* row, unsigned rowSize);

QX_END_EXTERN_C
