// Preview images: decoding, length check and checksum of the base64 image
// of a backend event (100 to 300 KB) against base64 decoding alone and
// against decoding plus zlib's crc32; saving 720x576 and 1920x1080 frames
// as a 320-wide PNG against libswscale (bicubic) plus libpng; and the
// queue's "On Disk" answer against one file look-up and one database round
// trip. Printed as ratios.
//
// The "On Disk" pair needs the server named by ZORV_TEST_DB_HOST, _PORT,
// _USER and _PASS (as printed by scripts/testdb.sh start); the benchmark
// makes a database of its own there and drops it at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <png.h>
#include <zlib.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "adminexec.h"
#include "benchratio.h"
#include "dbcheck.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "previewgenerator.h"
#include "previewgeneratorqueue.h"
#include "programinfo.h"
#include "remoteutil.h"

namespace {

DatabaseParams gParams;
QString gProblem;
QString gDatabase;
QTemporaryDir *gDir {nullptr};
ProgramInfo *gRec {nullptr};

// A PNG of about kb kilobytes: noise does not compress.
QByteArray NoisePng(int kb)
{
    int side = 16;
    QByteArray png;
    while (png.size() < kb * 1024)
    {
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator gen(42);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, gen.generate() | 0xff000000U);
        png.clear();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        side += 8;
    }
    return png;
}

struct Encoded
{
    QString length, checksum, base64;
    int     bytes {0};
};

Encoded Encode(int kb)
{
    QByteArray png = NoisePng(kb);
    return {QString::number(png.size()),
            QString::number(qChecksum(png.constData(), uint(png.size()))),
            QString::fromLatin1(png.toBase64()), png.size()};
}

void BM_DecodePreview_Zorv(benchmark::State &state)
{
    const Encoded e = Encode(int(state.range(0)));
    const QString prefix("Bench: ");
    for (auto _ : state)
    {
        QByteArray image;
        if (!DecodePreviewData(e.length, e.checksum, e.base64, prefix, image))
        {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * e.bytes);
}

void BM_DecodePreview_Base64Only(benchmark::State &state)
{
    const Encoded e = Encode(int(state.range(0)));
    for (auto _ : state)
    {
        QByteArray image = QByteArray::fromBase64(e.base64.toLatin1());
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * e.bytes);
}

void BM_DecodePreview_Base64Crc32(benchmark::State &state)
{
    const Encoded e = Encode(int(state.range(0)));
    for (auto _ : state)
    {
        QByteArray image = QByteArray::fromBase64(e.base64.toLatin1());
        uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(image.constData()),
                          uInt(image.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * e.bytes);
}

QImage Frame(int width)
{
    const int height = width == 720 ? 576 : 1080;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
    {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

void BM_SavePreview_Zorv(benchmark::State &state)
{
    const QImage frame = Frame(int(state.range(0)));
    const QString file = gDir->filePath("zorv.png");
    for (auto _ : state)
    {
        if (!PreviewGenerator::SavePreview(file, frame.constBits(),
                                           uint(frame.width()),
                                           uint(frame.height()), 0.0F, 320, 0))
        {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The same job by hand: scale with libswscale, write with libpng.
bool SwsPng(const QImage &frame, const QByteArray &path)
{
    const int dw = 320;
    const int dh = frame.height() * dw / frame.width();
    SwsContext *sws = sws_getContext(frame.width(), frame.height(),
                                     AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_RGB24,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    std::vector<uint8_t> rgb(size_t(dw) * size_t(dh) * 3);
    const uint8_t *src[1] = {frame.constBits()};
    const int srcStride[1] = {int(frame.bytesPerLine())};
    uint8_t *dst[1] = {rgb.data()};
    const int dstStride[1] = {dw * 3};
    sws_scale(sws, src, srcStride, 0, frame.height(), dst, dstStride);
    sws_freeContext(sws);

    FILE *fp = fopen(path.constData(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, png_uint_32(dw), png_uint_32(dh), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < dh; ++y)
        png_write_row(png, rgb.data() + size_t(y) * size_t(dw) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(fp);
    return true;
}

void BM_SavePreview_SwsPng(benchmark::State &state)
{
    const QImage frame = Frame(int(state.range(0)));
    const QByteArray file = QFile::encodeName(gDir->filePath("ref.png"));
    for (auto _ : state)
    {
        if (!SwsPng(frame, file))
        {
            state.SkipWithError("reference save failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OnDisk_Zorv(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    PreviewGeneratorQueue *queue = PreviewGeneratorQueue::GetQueue();
    for (auto _ : state)
    {
        QString file = queue->GeneratePreviewImage(*gRec, QSize(0, 0), QString(),
                                                   -1, true, "bench");
        if (file.isEmpty())
        {
            state.SkipWithError("no answer from disk");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OnDisk_FileInfoAndQuery(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    const QString png = gRec->GetPathname() + ".png";
    for (auto _ : state)
    {
        QFileInfo fi(png);
        benchmark::DoNotOptimize(fi.lastModified());
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT bookmarkupdate FROM recorded "
                      "WHERE chanid = :CHANID AND starttime = :STARTTIME");
        query.bindValue(":CHANID", gRec->GetChanID());
        query.bindValue(":STARTTIME", gRec->GetRecordingStartTime());
        if (!query.exec())
        {
            state.SkipWithError("query failed");
            return;
        }
        benchmark::DoNotOptimize(query.next());
    }
    state.SetItemsProcessed(state.iterations());
}

void SetUp(void)
{
    gDir = new QTemporaryDir();
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");

    gProblem = TestServerParams(gParams, QString("zb_preview_%1").arg(getpid()));
    if (!gProblem.isEmpty())
    {
        GetZorvDB()->IgnoreDatabase(true);
        return;
    }
    gDatabase = gParams.databaseName;
    gProblem = RecreateDatabase(gParams);
    if (!gProblem.isEmpty())
        return;
    ZorvDB *zdb = GetZorvDB();
    zdb->SetDatabaseParams(gParams);
    zdb->SetHaveSchema(false);
    if (!UpgradeTVDatabaseSchema(true, true))
    {
        gProblem = "schema creation failed";
        return;
    }

    // A recording still going on, with a preview newer than its start.
    gRec = new ProgramInfo();
    gRec->SetChanID(1001);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    gRec->SetRecordingStartTime(start);
    gRec->SetRecordingEndTime(start.addSecs(3600));
    const QString path = gDir->filePath("1001_recording.mpg");
    QFile(path).open(QIODevice::WriteOnly);
    gRec->SetPathname(path);
    QFile png(path + ".png");
    png.open(QIODevice::WriteOnly);
    png.write(NoisePng(20));
    png.close();
    PreviewGeneratorQueue::CreatePreviewGeneratorQueue(
        PreviewGenerator::kModeLocal, 3, 60);
}

void TearDown(void)
{
    if (PreviewGeneratorQueue::GetQueue())
        PreviewGeneratorQueue::TeardownPreviewGeneratorQueue();
    delete gRec;
    delete gDir;
    if (gDatabase.isEmpty() || gParams.hostName.isEmpty())
        return;
    GetZorvDB()->GetDBManager()->CloseDatabases();
    AdminExec(gParams, "DROP DATABASE IF EXISTS `" + gDatabase + "`");
}

} // namespace

BENCHMARK(BM_DecodePreview_Zorv)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_DecodePreview_Base64Only)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_DecodePreview_Base64Crc32)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_SavePreview_Zorv)->Arg(720)->Arg(1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePreview_SwsPng)->Arg(720)->Arg(1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnDisk_Zorv)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OnDisk_FileInfoAndQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
