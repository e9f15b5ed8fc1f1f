// kro-demo: runs every method of zoom, decimation and resize on a test card drawn in the program
// (or on a given image) and writes the results and a labelled contact sheet.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "image_io.h"
#include "resample.h"
#include "test_card.h"

using namespace kro_tools;

namespace {

// Runs a fixed list of resampling jobs and gathers their results on one sheet. main loads or draws
// the source, saves it, derives a 1-bit picture and a disc mask from it, and fills four rows of
// Jobs that point at these pictures. runJob then forks for each job: the child resamples and
// writes the file, the parent waits and reads that file back as a tile. A failed job is counted
// and left off the sheet. The exit status is 1 if a job failed and 2 if main itself could not go
// on.
const char kUsage[] =
    "Usage: kro-demo [IMAGE] [--out DIR]\n"
    "Zooms a region by 4, decimates by 2/3 and resizes by 3/2 x 2/3 and 3/4 with every method,\n"
    "and writes each result and contact-sheet.png into DIR (default out). Without IMAGE it\n"
    "draws a test card; with it, it uses that PNG or netpbm image.\n";

struct Job {
    std::string file;   // name of the result in the output folder
    std::string label;  // contact-sheet label
    Request request;
    // Borrowed, like the mask pointer inside request: the pictures are locals of main and must
    // live until the last job has run.
    const Picture* input;
};

// Registered with atexit in the child only, for the case where the library ends the process in the
// middle of an operation. It prints nothing when no operation is named.
void reportLibraryExit() {
    if (const char* op = runningOperation())
        fprintf(stderr, "%s failed: status %d\n", op, kroGetErrStatus());
}

// Runs one job in a child process, so that a library failure (which ends the process) only
// costs that job. The child writes the result; the parent reads it back.
bool runJob(const Job& job, const std::string& path, Picture& result, std::string& error) {
    int32_t w, h, c;
    // Checked before the fork, so a request that cannot work is refused with its reason and
    // without a child.
    if (!checkPictureRequest(*job.input, job.request, w, h, c, error)) return false;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = strerror(errno);
        return false;
    }
    // Text still buffered in stdout would be copied into the child and printed a second time when
    // its exit flushes the buffer.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // From here on, whatever the child writes to stderr, the library's messages included, goes
        // to the parent as the reason for a failure.
        dup2(pipeFds[1], 2);
        atexit(reportLibraryExit);
        Picture out;
        TileReport tiles;
        std::string why;
        if (!resamplePicture(*job.input, job.request, out, tiles, why) ||
            !writePicture(path, out, why)) {
            fprintf(stderr, "%s", why.c_str());
            // _exit skips the atexit handler, so the message just printed is not followed by a
            // second one.
            _exit(1);
        }
        exit(0);
    }
    // The parent must close its own write end, or the read loop would never see the end of the
    // pipe. After a failed fork this also ends the loop at once.
    close(pipeFds[1]);
    char buf[512];
    ssize_t n;
    std::string message;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) message.append(buf, size_t(n));
    close(pipeFds[0]);
    // The child is waited for only after the pipe is drained. In the other order a child with more
    // output than the pipe holds would block while the parent waited for it.
    int status = 0;
    // The test of pid comes first because waitpid with -1 would wait for any child. A failed fork,
    // a signal and a non-zero status all end here.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error = message.empty() ? "the run ended abnormally" : message;
        return false;
    }
    return readPicture(path, result, error);
}

// 1-bit picture of the luminance at or above the middle.
Picture threshold(const Picture& p) {
    Picture bits(p.width, p.height, 1, 1);
    // With a maximum of 255 the middle is 128, so 127 becomes 0 and 128 becomes 1.
    const uint32_t half = (p.maxValue() + 1) / 2;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t luma = p.at(x, y, 0);
            // The weights add up to 1000, so equal channels keep their value. Gray and gray-alpha
            // pictures use channel 0 as it is.
            if (p.channels >= 3) luma = (299 * p.at(x, y, 0) + 587 * p.at(x, y, 1) + 114 * p.at(x, y, 2)) / 1000;
            bits.at(x, y, 0) = uint16_t(p.bits == 1 ? luma : luma >= half);
        }
    return bits;
}

// A 1-bit disc over the region, white inside.
Picture discMask(const Picture& p, const Request& r) {
    Picture mask(p.width, p.height, 1, 1);
    // Distances are taken between pixel centres, hence the 0.5 below. For a 48x36 region at 40,44
    // the centre is 64,62 and the radius 16.2. The mask covers the whole source picture, not just
    // the region.
    const double cx = r.roiX + r.roiWidth / 2.0, cy = r.roiY + r.roiHeight / 2.0;
    const double radius = std::min(r.roiWidth, r.roiHeight) * 0.45;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            mask.at(x, y, 0) = uint16_t(dx * dx + dy * dy <= radius * radius);
        }
    return mask;
}

}  // namespace

int main(int argc, char** argv) {
    std::string inputPath, outDir = "out";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--out" && i + 1 < argc) {
            // Takes the following argument too. A final --out with nothing after it ends in the
            // error branch.
            outDir = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && inputPath.empty()) {
            inputPath = arg;
        } else {
            fprintf(stderr, "kro-demo: unexpected argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    Picture source;
    std::string error;
    if (inputPath.empty()) {
        source = makeTestCard();
    } else if (!readPicture(inputPath, source, error)) {
        fprintf(stderr, "kro-demo: %s\n", error.c_str());
        return 2;
    }
    // An existing folder is reused. Only the last path component is created, so the folders above
    // it must exist.
    if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "kro-demo: cannot make '%s': %s\n", outDir.c_str(), strerror(errno));
        return 2;
    }
    const std::string sourcePath = outDir + "/source.png";
    if (!writePicture(sourcePath, source, error)) {
        fprintf(stderr, "kro-demo: %s\n", error.c_str());
        return 2;
    }
    printf("wrote %s (%dx%d, %d channels, %d-bit%s)\n", sourcePath.c_str(), source.width,
           source.height, source.channels, source.bits, inputPath.empty() ? ", test card" : "");

    // The zoomed region: on the card the zone plate's edge and the fine lines; on an image its
    // centre.
    Request zoomRegion;
    zoomRegion.op = Operation::Zoom;
    zoomRegion.factors = Factors{4, 1, 4, 1};
    zoomRegion.hasRoi = true;
    // Smaller images give a smaller region. A 640x480 image gets 48x36 at 296,222, which zooms to
    // 192x144.
    zoomRegion.roiWidth = std::min(source.width, 48);
    zoomRegion.roiHeight = std::min(source.height, 36);
    zoomRegion.roiX = inputPath.empty() ? 40 : (source.width - zoomRegion.roiWidth) / 2;
    zoomRegion.roiY = inputPath.empty() ? 44 : (source.height - zoomRegion.roiHeight) / 2;
    const std::string roiText = std::to_string(zoomRegion.roiWidth) + "x" +
                                std::to_string(zoomRegion.roiHeight) + " AT " +
                                std::to_string(zoomRegion.roiX) + "," +
                                std::to_string(zoomRegion.roiY);
    const Picture bits = threshold(source);
    const Picture mask = discMask(source, zoomRegion);

    std::vector<std::vector<Job>> rows(4);
    for (int32_t m = KRO_INTER_NN; m <= KRO_INTER_CUBIC; ++m) {
        Request r = zoomRegion;
        r.method = m;
        rows[0].push_back({std::string("zoom-") + methodName(m) + ".png",
                           std::string("ZOOM x4 ") + methodName(m) + "\nROI " + roiText, r,
                           &source});
    }
    for (int32_t m = KRO_INTER_NN; m <= KRO_INTER_SUPER; ++m) {
        Request r;
        r.op = Operation::Decimate;
        r.method = m;
        r.factors = Factors{2, 3, 2, 3};
        rows[1].push_back({std::string("decimate-") + methodName(m) + ".png",
                           std::string("DECIMATE 2/3\n") + methodName(m), r, &source});
    }
    for (int32_t m = KRO_INTER_NN; m <= KRO_INTER_SUPER; ++m) {
        Request r;
        r.method = m;
        // KRO_INTER_SUPER gets a reduction on both axes; the other methods enlarge in x and reduce
        // in y within one call.
        r.factors = m == KRO_INTER_SUPER ? Factors{3, 4, 3, 4} : Factors{3, 2, 2, 3};
        rows[2].push_back({std::string("resize-") + methodName(m) + ".png",
                           std::string(m == KRO_INTER_SUPER ? "RESIZE 3/4\n" : "RESIZE 3/2 x 2/3\n") +
                               methodName(m),
                           r, &source});
    }
    {
        Request r = zoomRegion;
        r.method = KRO_INTER_NN;
        rows[3].push_back({"bits-zoom.png", "1-BIT ZOOM x4\nNEAREST", r, &bits});
        r.method = KRO_INTER_CUBIC;
        r.tileWidth = r.tileHeight = 32;
        rows[3].push_back({"tiled-zoom-cubic.png", "CUBIC x4 THROUGH\n32x32 TILES", r, &source});
        // r is carried on to the next jobs, so the tile size is cleared here and the mask below.
        // The jobs already pushed hold their own copies of the request.
        r.tileWidth = r.tileHeight = 0;
        r.method = KRO_INTER_LINEAR;
        r.mask = &mask;
        rows[3].push_back({"masked-zoom-linear.png", "LINEAR x4 UNDER\nA DISC MASK", r, &source});
        r.mask = nullptr;
        Request tiledSuper;
        tiledSuper.op = Operation::Decimate;
        tiledSuper.method = KRO_INTER_SUPER;
        tiledSuper.factors = Factors{2, 3, 2, 3};
        tiledSuper.tileWidth = tiledSuper.tileHeight = 16;
        rows[3].push_back({"tiled-decimate-super.png", "SUPER 2/3 THROUGH\n16x16 TILES", tiledSuper,
                           &source});
        r.toFloat = true;
        r.method = KRO_INTER_CUBIC;
        rows[3].push_back({"float-zoom-cubic.png", "CUBIC x4 IN\n32-BIT FLOAT", r, &source});
    }

    std::vector<std::vector<SheetTile>> sheet(1);
    sheet[0].push_back({inputPath.empty() ? "TEST CARD" : "SOURCE", source});
    int failures = 0;
    for (const auto& row : rows) {
        // The row is added before its jobs run; if all of them fail, it stays empty and takes up
        // only a gap on the sheet.
        sheet.emplace_back();
        for (const Job& job : row) {
            const std::string path = outDir + "/" + job.file;
            Picture result;
            if (!runJob(job, path, result, error)) {
                printf("skipped %s: %s\n", path.c_str(), error.c_str());
                ++failures;
                continue;
            }
            printf("wrote %s (%dx%d)\n", path.c_str(), result.width, result.height);
            std::string label = job.label;
            // The font has upper-case letters and, of the lower-case ones, only x, which the
            // labels use as a times sign.
            for (char& ch : label)
                if (ch != 'x') ch = char(toupper((unsigned char)ch));
            sheet.back().push_back({label, result});
        }
    }
    const std::string sheetPath = outDir + "/contact-sheet.png";
    Picture contact = makeContactSheet("KRO RESAMPLING", sheet);
    if (!writePicture(sheetPath, contact, error)) {
        fprintf(stderr, "kro-demo: %s\n", error.c_str());
        return 2;
    }
    printf("wrote %s (%dx%d)\n", sheetPath.c_str(), contact.width, contact.height);
    return failures ? 1 : 0;
}
