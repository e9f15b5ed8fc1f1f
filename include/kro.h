/* kro: geometric image resampling (zoom, decimation, resize) over image headers.
 * C interface; every operation reports its outcome through the per-thread status. */
#ifndef KRO_H
#define KRO_H

#include <stdint.h>

#if defined(_WIN32)
#define KRO_API
#elif defined(__GNUC__)
#define KRO_API __attribute__((visibility("default")))
#else
#define KRO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Depth codes: low 31 bits are bits per channel value, the top bit marks signed data. */
#define KRO_DEPTH_SIGN 0x80000000u
#define KRO_DEPTH_1U 1
#define KRO_DEPTH_8U 8
#define KRO_DEPTH_16U 16
#define KRO_DEPTH_32F 32
#define KRO_DEPTH_8S ((int32_t)(KRO_DEPTH_SIGN | 8u))
#define KRO_DEPTH_16S ((int32_t)(KRO_DEPTH_SIGN | 16u))
#define KRO_DEPTH_32S ((int32_t)(KRO_DEPTH_SIGN | 32u))

#define KRO_DATA_ORDER_PIXEL 0
#define KRO_DATA_ORDER_PLANE 1

#define KRO_ORIGIN_TL 0
#define KRO_ORIGIN_BL 1

#define KRO_ALIGN_4BYTES 4
#define KRO_ALIGN_8BYTES 8
#define KRO_ALIGN_16BYTES 16
#define KRO_ALIGN_32BYTES 32

/* Interpolation codes. */
#define KRO_INTER_NN 0
#define KRO_INTER_LINEAR 1
#define KRO_INTER_CUBIC 2
#define KRO_INTER_SUPER 3
/* Lanczos, a = 3: pixel centres map to pixel centres, the kernel widens when reducing. */
#define KRO_INTER_LANCZOS 4

/* Release flags of kroDeallocate. */
#define KRO_FREE_HEADER 1
#define KRO_FREE_DATA 2
#define KRO_FREE_ROI 4
#define KRO_FREE_TILE 8
#define KRO_FREE_MASK 16
#define KRO_FREE_ALL 31

/* Tile callback modes. */
#define KRO_TILE_READ 1
#define KRO_TILE_WRITE 2
#define KRO_TILE_RELEASE 4

/* Border modes (only the two low bits of a mode word are examined). */
#define KRO_BORDER_CONSTANT 0
#define KRO_BORDER_REPLICATE 1
#define KRO_BORDER_REFLECT 2
#define KRO_BORDER_WRAP 3

/* Status codes. */
#define KRO_STATUS_OK 0
#define KRO_STATUS_BACKTRACE (-1)
#define KRO_STATUS_ERROR (-2)
#define KRO_STATUS_INTERNAL (-3)
#define KRO_STATUS_NO_MEMORY (-4)
#define KRO_STATUS_BAD_ARG (-5)
#define KRO_STATUS_UNSUPPORTED (-6)
#define KRO_STATUS_NO_CONVERGENCE (-7)
#define KRO_STATUS_AUTOTRACE (-8)
#define KRO_STATUS_NULL_HEADER (-9)
#define KRO_STATUS_BAD_IMAGE_SIZE (-10)
#define KRO_STATUS_BAD_ROI_OFFSET (-11)
#define KRO_STATUS_BAD_DATA_POINTERS (-12)
#define KRO_STATUS_BAD_WIDTH_STEP (-13)
#define KRO_STATUS_BAD_COLOR_MODEL (-14)
#define KRO_STATUS_BAD_CHANNELS (-15)
#define KRO_STATUS_BAD_CHANNELS_1U (-16)
#define KRO_STATUS_BAD_DEPTH (-17)
#define KRO_STATUS_BAD_ALPHA (-18)
#define KRO_STATUS_BAD_ORDER (-19)
#define KRO_STATUS_BAD_ORIGIN (-20)
#define KRO_STATUS_BAD_ALIGN (-21)
#define KRO_STATUS_NULL_CALLBACK (-22)
#define KRO_STATUS_BAD_TILE_SIZE (-23)
#define KRO_STATUS_BAD_COI (-24)
#define KRO_STATUS_BAD_ROI_SIZE (-25)
#define KRO_STATUS_MASK_TILED (-26)
#define KRO_STATUS_NULL_POINTER (-27)
#define KRO_STATUS_BAD_VECTOR_LENGTH (-28)
#define KRO_STATUS_BAD_FILTER (-29)
#define KRO_STATUS_BAD_KERNEL (-30)
#define KRO_STATUS_BAD_FILTER_OFFSET (-31)
/* A fault in an image's mask is reported as the mask's own code minus this offset. */
#define KRO_STATUS_MASK_OFFSET 100

typedef struct ImageHeader ImageHeader;

/* The most masks a mask chain may hold: an image's mask, that mask's own mask, and so on. */
#define KRO_MAX_MASK_CHAIN 64

/* Called by the library to obtain (KRO_TILE_READ / KRO_TILE_WRITE) or give back
 * (KRO_TILE_RELEASE) one tile; an obtained tile's data is left in tileInfo->tileData. */
typedef void (*TileCallback)(ImageHeader* image, int32_t tileColumn, int32_t tileRow, int32_t mode);

typedef struct ImageRoi {
    int32_t coi;      /* 0: all channels; 1..nChannels: one channel */
    int32_t xOffset;
    int32_t yOffset;
    int32_t width;
    int32_t height;
} ImageRoi;

typedef struct TileInfo {
    TileCallback callBack;
    int32_t tileId;          /* the caller's own */
    unsigned char* tileData; /* data of the tile the callback handed out last */
    int32_t width;           /* multiple of 8 */
    int32_t height;          /* multiple of 8 */
} TileInfo;

struct ImageHeader {
    int32_t headerSize;
    int32_t headerId;
    int32_t nChannels;
    int32_t alphaChannel;
    int32_t depth;
    char colorModel[4];
    char channelSeq[4];
    int32_t dataOrder;
    int32_t origin;
    int32_t align;
    int32_t width;
    int32_t height;
    ImageRoi* roi;
    /* The image's 1-bit mask (plain, never tiled), or null. A mask may carry a mask of its own,
     * and so on: such a chain holds at most KRO_MAX_MASK_CHAIN masks. A longer one is refused
     * by the header check with KRO_STATUS_UNSUPPORTED (reported with the context "Mask chain
     * longer than 64 masks (KRO_MAX_MASK_CHAIN)"), and one that comes back to a header it has
     * passed with -112. Checking a chain, and carrying it through a zoom, costs time linear in
     * its length. */
    ImageHeader* maskRoi;
    void* imageId;
    TileInfo* tileInfo;
    int32_t imageSize;
    unsigned char* imageData;
    int32_t widthStep;
    int32_t borderMode[4];  /* top, bottom, left, right */
    int32_t borderConst[4]; /* top, bottom, left, right */
    unsigned char* imageDataOrigin;
};

#if defined(__cplusplus) && __cplusplus >= 201103L
#define KRO_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KRO_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define KRO_STATIC_ASSERT(c, m) typedef char kro_static_assert_##__LINE__[(c) ? 1 : -1]
#endif
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
KRO_STATIC_ASSERT(sizeof(ImageHeader) == 112, "ImageHeader must be 112 bytes on 32-bit targets");
#elif defined(_WIN32) && !defined(_WIN64)
KRO_STATIC_ASSERT(sizeof(ImageHeader) == 112, "ImageHeader must be 112 bytes on 32-bit targets");
#endif

/* Per-thread status. */
KRO_API int32_t kroGetErrStatus(void);
KRO_API void kroSetErrStatus(int32_t status);

/* Error control, per thread. Every failure is stored as the thread's status and then handed to
 * the thread's handler with the operation's name, a context text naming the failed condition,
 * the source module and the line. A new thread starts with KRO_ERRMODE_EXIT and the default
 * handler; settings made on one thread never reach another. */
typedef int32_t (*ErrorHandler)(int32_t status, const char* funcName, const char* context,
                                const char* file, int32_t line);

/* Error modes of the default handler. KRO_ERRMODE_EXIT (the default): write one line
 * "kro: <operation>: <status text>: <context>" to standard error and end the process with exit
 * code 1. KRO_ERRMODE_RETURN (or any other non-zero mode): return the status, so the operation
 * returns with its outputs untouched and the status left for kroGetErrStatus. */
#define KRO_ERRMODE_EXIT 0
#define KRO_ERRMODE_RETURN 1

/* Sets the calling thread's error mode; returns the previous one. */
KRO_API int32_t kroSetErrMode(int32_t mode);
KRO_API int32_t kroGetErrMode(void);
/* Installs the calling thread's handler and returns the previous one (on a thread that set
 * none, the default handler, which a host handler may call in turn); a null handler restores
 * the default handler. A handler that returns lets the operation return as in a returning
 * mode; its result is not used by the operations. */
KRO_API ErrorHandler kroRedirectError(ErrorHandler handler);
/* The fixed English text of a status code ("Bad argument" for KRO_STATUS_BAD_ARG); codes
 * without a text of their own give "Unknown error or status code". Never null. */
KRO_API const char* kroStatusMessage(int32_t status);

/* Aligned memory: 32-byte aligned blocks. */
KRO_API void* kroMalloc(int32_t size);
KRO_API void kroFree(void* block);

/* Image headers. */
KRO_API ImageHeader* kroCreateImageHeader(int32_t nChannels, int32_t alphaChannel, int32_t depth,
                                          const char* colorModel, const char* channelSeq,
                                          int32_t dataOrder, int32_t origin, int32_t align,
                                          int32_t width, int32_t height, ImageRoi* roi,
                                          ImageHeader* maskRoi, void* imageId, TileInfo* tileInfo);
KRO_API void kroDeallocate(ImageHeader* image, int32_t flags);
KRO_API void kroSetTileInfo(TileInfo* tileInfo, TileCallback callBack, int32_t tileId,
                            int32_t width, int32_t height);

/* Resampling: factors are xDst/xSrc across and yDst/ySrc down. */
KRO_API void kroZoom(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                     int32_t yDst, int32_t ySrc, int32_t interpolate);
KRO_API void kroDecimate(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                         int32_t yDst, int32_t ySrc, int32_t interpolate);
KRO_API void kroResize(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc, int32_t interpolate);

/* Threads: a process-wide setting, 1 (every call on the calling thread) until changed, first
 * read from the environment variable KRO_NUM_THREADS. kroSetNumThreads(0) stands for the
 * processors the process may use; larger settings than 256 count as 256. Results are the same
 * bytes with any setting. kroGetNumThreads gives the threads a call may use (0 resolved). */
KRO_API void kroSetNumThreads(int32_t n);
KRO_API int32_t kroGetNumThreads(void);

/* Tiled images stay on the calling thread unless every tiled image of a call has opted in
 * (allow = 1) with its tile record. Then the library may hold several tiles of the image at
 * once and have the pool work on them; its callback is still called from the calling thread
 * only, one call at a time, and each tile is obtained and given back exactly once. Filling the
 * record with kroSetTileInfo, or releasing it with kroDeallocate, ends the opt-in. */
KRO_API void kroSetTileParallel(TileInfo* tileInfo, int32_t allow);
KRO_API int32_t kroGetTileParallel(const TileInfo* tileInfo);

/* Destination windows. A window call computes only the rectangle [x0, x1) x [y0, y1) of the
 * destination region (counted from the region's first column and row) of the call kroZoom,
 * kroDecimate or kroResize would make with the same arguments, and writes only there: every
 * written byte is the one the whole call writes (same tables, the same positions accumulated
 * from the region's start, the same mask decisions), so windows that cover the region give the
 * whole call's result whichever way they cut it. Windows past the output are cut to it.
 *
 * The one exception: where a 32F result of a linear or cubic kroZoomWindow or kroResizeWindow
 * is not a number, its sign and payload may differ from the whole call's (it is NaN in both;
 * every other byte is the whole call's). Where two NaNs meet in one operation (a NaN sample
 * and the NaN of an infinity times 0, or of two opposite infinities), which one comes out
 * follows the order of the operands, and a row's values taken several at a time by vector
 * instructions and its last few taken one at a time may have them in different orders; a
 * window's columns fall on those differently than the whole row's. Making every window
 * follow the whole row's cut would have it compute the whole row's columns. The same holds
 * between instruction levels and processors (see the README).
 *
 * An image may be given in part: a plain header over a rectangle of a larger whole image (which
 * need not fit one header, e.g. beyond the 2 GiB limit), with a KroImagePart telling where the
 * rectangle lies. Such a header's width, height, widthStep and imageData are the part's; its
 * nChannels, depth, dataOrder, alphaChannel, roi (region and channel of interest, in whole-image
 * coordinates) and maskRoi (the mask, given whole) are the whole call's. A source part must hold
 * the rectangle the companion below reports; a destination part must hold the window (cut to the
 * output). Tiled images are not taken by the window calls (KRO_STATUS_UNSUPPORTED). */
typedef struct KroImagePart {
    int32_t xOffset, yOffset; /* the whole-image pixel held at the part's pixel (0, 0) */
    int32_t width, height;    /* the whole image's size */
} KroImagePart;

typedef struct KroWindow {
    int32_t x0, y0, x1, y1;       /* the window of the destination region */
    const KroImagePart* srcPart;  /* null: srcImage holds the whole source */
    const KroImagePart* dstPart;  /* null: dstImage holds the whole destination */
} KroWindow;

typedef struct KroRect {
    int32_t x, y, width, height;
} KroRect;

KRO_API void kroZoomWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                           int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                           const KroWindow* window);
KRO_API void kroDecimateWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                               int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                               const KroWindow* window);
KRO_API void kroResizeWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                             int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                             const KroWindow* window);

/* The companions: the rectangle of the whole source (in whole-source pixels, interpolation
 * margins and reads past the region included, inside the image) that the window call with the
 * same arguments reads. No pixel is read, so the headers may be headers over any data (with
 * parts, the parts' whole sizes count). Returns 1, or 0 with an empty rectangle when the window
 * writes nothing; failures are reported as by the window call. */
KRO_API int32_t kroZoomWindowSource(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                    int32_t xSrc, int32_t yDst, int32_t ySrc,
                                    int32_t interpolate, const KroWindow* window,
                                    KroRect* source);
KRO_API int32_t kroDecimateWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                        int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
                                        int32_t interpolate, const KroWindow* window,
                                        KroRect* source);
KRO_API int32_t kroResizeWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                      int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
                                      int32_t interpolate, const KroWindow* window,
                                      KroRect* source);

/* Image pyramids. Level 0 is the base; level k (1 to count) is the kroDecimate, with the plan's
 * interpolation, of level k - 1 by factors[k - 1] (KRO_PYRAMID_FROM_ABOVE, the usual way), or of
 * the base by the product of factors[0] to factors[k - 1] in lowest terms (KRO_PYRAMID_FROM_BASE).
 * A level's size is the one kroDecimate gives: floor(width * xDst / xSrc) by
 * floor(height * yDst / ySrc) of its source level; every level must keep at least one pixel. */
#define KRO_PYRAMID_FROM_ABOVE 0
#define KRO_PYRAMID_FROM_BASE 1
#define KRO_PYRAMID_MAX_LEVELS 64

typedef struct KroRatio {
    int32_t xDst, xSrc, yDst, ySrc; /* xDst/xSrc across, yDst/ySrc down, each at most 1 */
} KroRatio;

typedef struct KroPyramidPlan {
    int32_t width, height;   /* the base's size */
    int32_t depth;           /* the images' depth code (1-bit sources are read in whole rows) */
    int32_t interpolate;     /* KRO_INTER_NN, _LINEAR, _CUBIC, _SUPER or _LANCZOS */
    int32_t source;          /* KRO_PYRAMID_FROM_ABOVE or KRO_PYRAMID_FROM_BASE */
    int32_t count;           /* levels beyond the base, 1 to KRO_PYRAMID_MAX_LEVELS */
    const KroRatio* factors; /* count factors, each of a level against the level above it */
} KroPyramidPlan;

/* The factor of a level (1 to count) against its source level (level - 1, or the base). */
KRO_API int32_t kroPyramidFactor(const KroPyramidPlan* plan, int32_t level, KroRatio* factor);
/* The size of a level (0: the base). */
KRO_API int32_t kroPyramidLevelSize(const KroPyramidPlan* plan, int32_t level, int32_t* width,
                                    int32_t* height);
/* The rectangle of a level's source level (level - 1, or the base) that the decimation of the
 * rectangle `tile` of the level reads (kroDecimateWindowSource of that window). Each of these
 * three returns 1, or 0 after a report. */
KRO_API int32_t kroPyramidTileSource(const KroPyramidPlan* plan, int32_t level,
                                     const KroRect* tile, KroRect* source);
/* Builds every level of the plan from the base in one pass over it. base and levels[0] to
 * levels[count - 1] (levels 1 to count) are whole images (no ROI) of the planned sizes, plain
 * or tiled, with the depth of the plan. A tiled base is read once, tile row by tile row, and a
 * tiled level's tiles are written (obtained with KRO_TILE_WRITE and given back) one at a time,
 * in row-major order, as soon as their rows are complete; between them only the rows of each
 * level that the next tile rows of the levels made from it read are held. A level's bytes are
 * those of the plain kroDecimate of its source level (held as a plain image) into it, with any
 * thread setting. */
KRO_API void kroPyramidBuild(const KroPyramidPlan* plan, ImageHeader* base,
                             ImageHeader* const* levels);

#ifdef __cplusplus
}
#endif

#endif /* KRO_H */
