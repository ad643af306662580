// The board library dialog over a large library: how long an opening takes with 100,000 boards in
// the folder, and how much memory the list holds while it is open and after it has closed.
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "support/BoardStub.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kBoards = 100000;

// Resident memory of this process in KiB, from /proc/self/statm.
double residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

// A library folder with `kBoards` empty boards (the list never reads them), made once.
const QString& largeLibrary()
{
    static QTemporaryDir tmp;
    static QString folder;
    if (folder.isEmpty()) {
        folder = tmp.filePath(QStringLiteral("users")) + QLatin1Char('/');
        QDir().mkpath(folder);
        const QByteArray base = QFile::encodeName(folder);
        for (int i = 0; i < kBoards; ++i) {
            const QByteArray name = base + "黒板の題 " + QByteArray::number(i) + ".bmp";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return folder;
}

// Listing the folder alone, as the dialog's list is filled from it: one pass, the names packed.
void BM_ListLibrary(benchmark::State& state)
{
    const BoardLibrary library(largeLibrary());
    for (auto _ : state) {
        const BoardNames names = library.names();
        benchmark::DoNotOptimize(names.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoards);
}
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond);

// One opening of the dialog, as the menu does it, until its first frame is drawn, then closing it.
// The counters give resident memory before the first opening (after another dialog has set up what
// any first opening sets up), while open, and after the first and the last close: memory held for
// the list comes back at each close, so neither close keeps more than the window's own.
void BM_OpenLibraryDialog(benchmark::State& state)
{
    const QString& folder = largeLibrary();
    BoardStub host;
    host.image = QImage(800, 432, QImage::Format_RGB32);
    host.mode = TFileMode::Load;
    {
        // What any first opening sets up once (fonts, glyphs, the style's pixmaps), shown apart.
        QTemporaryDir empty;
        TfrmFiles warmUp(host, empty.filePath(QStringLiteral("users")));
        warmUp.show();
        warmUp.repaint();
        QCoreApplication::processEvents();
        warmUp.reject();
        QCoreApplication::processEvents();
    }
    auto dlg = std::make_unique<TfrmFiles>(host, folder);
    QCoreApplication::processEvents();
    const double before = residentKiB();
    double open = 0;
    double firstClosed = 0;
    int listed = 0;
    for (auto _ : state) {
        dlg->show();
        dlg->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        listed = dlg->lstFiles->model()->rowCount();
        open = residentKiB();
        state.ResumeTiming();
        dlg->reject();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (firstClosed == 0)
            firstClosed = residentKiB();
        state.ResumeTiming();
    }
    const double after = residentKiB();
    state.counters["listed"] = listed;
    state.counters["rss_before_MiB"] = before / 1024.0;
    state.counters["rss_open_MiB"] = open / 1024.0;
    state.counters["rss_after_first_close_MiB"] = firstClosed / 1024.0;
    state.counters["rss_after_last_close_MiB"] = after / 1024.0;
}
BENCHMARK(BM_OpenLibraryDialog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
