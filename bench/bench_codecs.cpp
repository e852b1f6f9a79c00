// Data codecs side by side with reference implementations: base64 and
// quoted-printable against Qt and OpenSSL, MD5 against OpenSSL, zip
// extraction against minizip and binary property lists against libplist.
// Each pair is printed at the end as a ratio of ours to the reference.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <plist/plist.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "codecs/plist.h"
#include "codecs/qcodecs.h"
#include "codecs/qmd5.h"
#include "codecs/unzip.h"
#include "benchratio.h"

namespace
{
constexpr int kCodecSize = 16 << 20;
constexpr int kMd5Size   = 64 << 20;
constexpr int kZipSize   = 64 << 20;

// Text-like bytes: compressible, with line breaks and some 8-bit bytes.
QByteArray makeText(int size)
{
    QByteArray out;
    out.reserve(size);
    QRandomGenerator gen(42);
    static const char kWords[][8] = { "the ", "zorv ", "media ", "centre ",
                                      "=tv ", "record\n", "caf\xe9 ", "\t" };
    while (out.size() < size)
        out += kWords[gen.bounded(8)];
    out.truncate(size);
    return out;
}

const QByteArray &codecInput(void)
{
    static const QByteArray data = makeText(kCodecSize);
    return data;
}

// Discards what is written, like a fast disk.
class NullDevice : public QIODevice
{
  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override { return len; }
};

// Inputs are made on first use; benchmarks touch them before their timed
// loop so that making them is never measured.
void setBytes(benchmark::State &state, qint64 perIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * perIteration);
}

// --- base64 ---------------------------------------------------------------

void Base64Encode_Zorv(benchmark::State &state)
{
    codecInput();
    QByteArray out;
    for (auto _ : state)
    {
        QCodecs::base64Encode(codecInput(), out, false);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

void Base64Encode_Qt(benchmark::State &state)
{
    codecInput();
    for (auto _ : state)
    {
        QByteArray out = codecInput().toBase64();
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

void Base64Encode_OpenSSL(benchmark::State &state)
{
    codecInput();
    QByteArray out(4 * ((kCodecSize + 2) / 3) + 1, '\0');
    for (auto _ : state)
    {
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(codecInput().constData()),
                        kCodecSize);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

const QByteArray &base64Input(void)
{
    static const QByteArray data = codecInput().toBase64();
    return data;
}

void Base64Decode_Zorv(benchmark::State &state)
{
    base64Input();
    QByteArray out;
    for (auto _ : state)
    {
        QCodecs::base64Decode(base64Input(), out);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

void Base64Decode_Qt(benchmark::State &state)
{
    base64Input();
    for (auto _ : state)
    {
        QByteArray out = QByteArray::fromBase64(base64Input());
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

void Base64Decode_OpenSSL(benchmark::State &state)
{
    base64Input();
    QByteArray out(base64Input().size(), '\0');
    for (auto _ : state)
    {
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(base64Input().constData()),
                        base64Input().size());
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

// --- quoted-printable (no reference at hand: MB/s only) ----------------------

void QuotedPrintableEncode_Zorv(benchmark::State &state)
{
    codecInput();
    QByteArray out;
    for (auto _ : state)
    {
        QCodecs::quotedPrintableEncode(codecInput(), out, true);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

void QuotedPrintableDecode_Zorv(benchmark::State &state)
{
    codecInput();
    static const QByteArray encoded = QCodecs::quotedPrintableEncode(codecInput(), true);
    QByteArray out;
    for (auto _ : state)
    {
        QCodecs::quotedPrintableDecode(encoded, out);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, kCodecSize);
}

// --- MD5 -----------------------------------------------------------------

const QByteArray &md5Input(void)
{
    static const QByteArray data = makeText(kMd5Size);
    return data;
}

void MD5_Zorv(benchmark::State &state)
{
    md5Input();
    const int piece = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        QMD5 md5;
        for (int pos = 0; pos < kMd5Size; pos += piece)
            md5.update(md5Input().constData() + pos, piece);
        benchmark::DoNotOptimize(md5.hexDigest());
    }
    setBytes(state, kMd5Size);
}

void MD5_OpenSSL(benchmark::State &state)
{
    md5Input();
    const int piece = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        for (int pos = 0; pos < kMd5Size; pos += piece)
            EVP_DigestUpdate(ctx, md5Input().constData() + pos, static_cast<size_t>(piece));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    setBytes(state, kMd5Size);
}

// --- zip -----------------------------------------------------------------

struct ZipFixture
{
    QTemporaryDir dir;
    QString path;

    ZipFixture()
    {
        path = dir.filePath("bench.zip");
        const QByteArray data = makeText(kZipSize);
        zipFile zf = zipOpen(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
        for (int method : { Z_DEFLATED, 0 })
        {
            zip_fileinfo info {};
            const char *name = method ? "deflated.txt" : "stored.txt";
            zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr,
                                method, method ? Z_DEFAULT_COMPRESSION : 0);
            zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
            zipCloseFileInZip(zf);
        }
        zipClose(zf, nullptr);
    }
};

ZipFixture &zipFixture(void)
{
    static ZipFixture fixture;
    return fixture;
}

void Unzip_Zorv(benchmark::State &state, const char *name)
{
    UnZip zip;
    if (zip.openArchive(zipFixture().path) != UnZip::kZipOk)
    {
        state.SkipWithError("cannot open archive");
        return;
    }
    NullDevice out;
    out.open(QIODevice::WriteOnly);
    for (auto _ : state)
    {
        if (zip.extractFile(name, &out) != UnZip::kZipOk)
            state.SkipWithError("extraction failed");
    }
    setBytes(state, kZipSize);
}

void Unzip_Minizip(benchmark::State &state, const char *name)
{
    unzFile uf = unzOpen(zipFixture().path.toLocal8Bit().constData());
    QByteArray buffer(262144, '\0');
    for (auto _ : state)
    {
        if (unzLocateFile(uf, name, 1) != UNZ_OK || unzOpenCurrentFile(uf) != UNZ_OK)
        {
            state.SkipWithError("cannot open entry");
            break;
        }
        int n = 0;
        while ((n = unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
            benchmark::DoNotOptimize(buffer.data());
        // Closing checks the CRC-32.
        if (n < 0 || unzCloseCurrentFile(uf) != UNZ_OK)
            state.SkipWithError("extraction failed");
    }
    unzClose(uf);
    setBytes(state, kZipSize);
}

void UnzipDeflated_Zorv(benchmark::State &s)    { Unzip_Zorv(s, "deflated.txt"); }
void UnzipDeflated_Minizip(benchmark::State &s) { Unzip_Minizip(s, "deflated.txt"); }
void UnzipStored_Zorv(benchmark::State &s)      { Unzip_Zorv(s, "stored.txt"); }
void UnzipStored_Minizip(benchmark::State &s)   { Unzip_Minizip(s, "stored.txt"); }

// --- binary property lists ---------------------------------------------------

// About 1 MB: many small dictionaries of strings, integers and reals.
const QByteArray &plistInput(void)
{
    static QByteArray data;
    if (data.isEmpty())
    {
        plist_t root = plist_new_dict();
        QRandomGenerator gen(7);
        for (int i = 0; data.size() < (1 << 20) && i < 100000; ++i)
        {
            plist_t item = plist_new_dict();
            plist_dict_set_item(item, "title", plist_new_string(QString("Programme %1").arg(i).toUtf8().constData()));
            plist_dict_set_item(item, "channel", plist_new_uint(gen.bounded(1000)));
            plist_dict_set_item(item, "rating", plist_new_real(gen.bounded(10.0)));
            plist_dict_set_item(item, "hd", plist_new_bool(i % 2));
            plist_dict_set_item(item, "description",
                                plist_new_string(QString("Episode %1 of a long-running series").arg(i % 97).toUtf8().constData()));
            plist_dict_set_item(root, QString("item%1").arg(i).toUtf8().constData(), item);
            if (i % 1000 == 999)
            {
                char *bin = nullptr;
                uint32_t len = 0;
                plist_to_bin(root, &bin, &len);
                data = QByteArray(bin, static_cast<int>(len));
                plist_to_bin_free(bin);
            }
        }
        plist_free(root);
    }
    return data;
}

void PListParse_Zorv(benchmark::State &state)
{
    plistInput();
    for (auto _ : state)
    {
        PList plist(plistInput());
        benchmark::DoNotOptimize(plist.GetValue("item1"));
    }
    setBytes(state, plistInput().size());
}

void PListParse_Libplist(benchmark::State &state)
{
    plistInput();
    for (auto _ : state)
    {
        plist_t root = nullptr;
        plist_from_bin(plistInput().constData(), static_cast<uint32_t>(plistInput().size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    setBytes(state, plistInput().size());
}

// Prints each "X_Zorv" result as a ratio to every "X_<reference>" result.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
        {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                m_rates[run.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printf("\nThroughput of ours relative to the reference (>1 is faster):\n");
        for (const auto &ours : m_rates)
        {
            const std::string &name = ours.first;
            const size_t pos = name.find("_Zorv");
            if (pos == std::string::npos)
                continue;
            const std::string prefix = name.substr(0, pos);
            const std::string suffix = name.substr(pos + 5);
            printf("  %-40s %8.1f MB/s\n", name.c_str(), ours.second / 1e6);
            for (const auto &ref : m_rates)
            {
                const std::string &rn = ref.first;
                if (rn == name || rn.compare(0, prefix.size() + 1, prefix + "_") != 0 ||
                    rn.size() < suffix.size() ||
                    rn.compare(rn.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                printf("    vs %-37s %8.1f MB/s  ratio %.2f\n", rn.c_str(),
                       ref.second / 1e6, ours.second / ref.second);
            }
        }
    }

  private:
    std::map<std::string, double> m_rates;
};
} // namespace

BENCHMARK(Base64Encode_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode_Qt)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_Qt)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(QuotedPrintableEncode_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(QuotedPrintableDecode_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(MD5_Zorv)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(MD5_OpenSSL)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipDeflated_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipDeflated_Minizip)->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipStored_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipStored_Minizip)->Unit(benchmark::kMillisecond);
BENCHMARK(PListParse_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(PListParse_Libplist)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    RatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
