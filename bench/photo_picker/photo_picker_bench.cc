// Opens the photo picker window (offscreen) on a folder of 500 photos of 4000 x 3000 and times it
// until the first page of eight thumbnails is painted, against the floor: reading those eight files
// and decoding each at 1/8 scale with libjpeg-turbo, one after another, in the same run. The
// picker's time includes listing and stating the folder, sorting it, reading the headers of the
// page and painting.
//
// The folder is made once and kept: 25 generated photos, each under 20 names (hard links), so
// that 500 names cost the disk space of 25 photos.
//
// usage: photo_picker_bench FOLDER [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <turbojpeg.h>

#include "core/config/settings.h"
#include "desktop/photo_picker_view.h"
#include "desktop/qt_env.h"
#include "desktop/window_host.h"
#include "platform/env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4000, kHeight = 3000, kPhotos = 500, kDistinct = 25;

// Smooth shading with a grain that a camera sensor gives: about 2.5 MB at quality 92, near what a
// 12-megapixel camera writes.
bool WritePhoto(const std::string& path, unsigned seed) {
  std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> grain(-6, 6);
  const double phase = seed * 0.7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
      const double shade = 0.5 + 0.25 * std::sin(x / 300.0 + phase) + 0.2 * std::cos(y / 170.0);
      for (int c = 0; c < 3; ++c) {
        const int v = static_cast<int>(255 * shade * (0.7 + 0.15 * c)) + grain(random);
        p[c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
      }
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  bool ok = tjCompress2(handle, pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size,
                        TJSAMP_420, 92, 0) == 0;
  if (ok) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
    ok = static_cast<bool>(out);
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return ok;
}

bool MakeFolder(const fs::path& folder) {
  const fs::path done = folder / ".complete";
  if (fs::exists(done)) return true;
  std::printf("making %d photos of %d x %d in %s (once)\n", kPhotos, kWidth, kHeight,
              folder.c_str());
  std::fflush(stdout);
  const fs::path bases = folder / ".bases";
  fs::create_directories(bases);
  for (int b = 0; b < kDistinct; ++b) {
    const fs::path base = bases / ("base" + std::to_string(b) + ".jpg");
    if (!fs::exists(base) && !WritePhoto(base, static_cast<unsigned>(b + 1))) return false;
  }
  for (int i = 0; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    const fs::path photo = folder / name;
    std::error_code ignored;
    fs::remove(photo, ignored);
    fs::create_hard_link(bases / ("base" + std::to_string(i % kDistinct) + ".jpg"), photo);
  }
  std::ofstream(done) << "ok\n";
  return true;
}

// The floor: each file read whole and decoded at 1/8 scale, one after another, with the fastest
// upsampling and IDCT the library has.
double DecodeFloor(const std::vector<std::string>& paths) {
  tjhandle handle = tjInitDecompress();
  std::vector<unsigned char> out;
  const auto start = Clock::now();
  for (const std::string& path : paths) {
    std::vector<unsigned char> bytes(fs::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    tjDecompressHeader3(handle, bytes.data(), bytes.size(), &w, &h, &subsampling, &colourspace);
    const int sw = TJSCALED(w, (tjscalingfactor{1, 8}));
    const int sh = TJSCALED(h, (tjscalingfactor{1, 8}));
    out.resize(static_cast<size_t>(sw) * sh * 3);
    constexpr int kFastest = TJFLAG_FASTUPSAMPLE | TJFLAG_FASTDCT;
    if (tjDecompress2(handle, bytes.data(), bytes.size(), out.data(), sw, 0, sh, TJPF_RGB,
                      kFastest) != 0) {
      std::fprintf(stderr, "cannot decode %s: %s\n", path.c_str(), tjGetErrorStr2(handle));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  tjDestroy(handle);
  return seconds;
}

struct PickerRun {
  double listed = 0;   // the model ready: folder listed, sorted, first page's headers read
  double painted = 0;  // all eight thumbnails painted
  std::vector<std::string> page;
};

PickerRun OpenPicker(brisken::platform::Env* env, brisken::desktop::WindowHost* host,
                     brisken::config::Settings* settings, int threads) {
  using brisken::desktop::PhotoPickerView;
  PickerRun run;
  const auto start = Clock::now();
  auto* view = new PhotoPickerView(
      {env, host, settings, [](const std::string&, std::string*) { return true; }}, {}, threads);
  view->show();
  while (!view->model().ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  run.listed = std::chrono::duration<double>(Clock::now() - start).count();
  while (!view->PagePainted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  run.painted = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& slot : view->model().page_slots()) run.page.push_back(slot.path);
  delete view;
  return run;
}

// The offscreen platform says on every opening that it cannot size a window to fit; a real
// display can, so the benchmark keeps its own lines clear of that.
QtMessageHandler previous_handler = nullptr;

void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  previous_handler(type, context, message);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [RUNS]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  previous_handler = qInstallMessageHandler(QuietOffscreen);
  const fs::path folder = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  if (!MakeFolder(folder)) {
    std::fprintf(stderr, "cannot make the photos in %s\n", folder.c_str());
    return 1;
  }

  brisken::desktop::QtEnv env(brisken::platform::Env::Default());
  brisken::desktop::WindowHost host;
  const fs::path ini = folder.parent_path() / "ZamtLocal.ini";
  brisken::config::Settings settings(&env, ini.string());
  settings.record().image_directory = folder.string();

  // A first opening warms the file cache, the fonts and the style, for both sides alike.
  const std::vector<std::string> page = OpenPicker(&env, &host, &settings, 0).page;
  DecodeFloor(page);
  std::vector<double> floor, listed, painted, painted_one;
  for (int i = 0; i < runs; ++i) {
    floor.push_back(DecodeFloor(page));
    const PickerRun run = OpenPicker(&env, &host, &settings, 0);
    listed.push_back(run.listed);
    painted.push_back(run.painted);
    painted_one.push_back(OpenPicker(&env, &host, &settings, 1).painted);
  }
  const double f = Median(floor);
  std::printf("photo picker, %d photos of %d x %d, median of %d runs, %u cores\n", kPhotos, kWidth,
              kHeight, runs, std::thread::hardware_concurrency());
  const struct {
    const char* what;
    double seconds;
  } lines[] = {
      {"floor: read + decode the 8 at 1/8 (libjpeg-turbo, one thread)", f},
      {"picker: listed, sorted, page headers read", Median(listed)},
      {"picker: first page of 8 thumbnails painted", Median(painted)},
      {"picker, one decoding thread: first page painted", Median(painted_one)},
  };
  for (const auto& line : lines) {
    std::printf("  %-64s %8.1f ms  %5.2fx floor\n", line.what, line.seconds * 1000,
                line.seconds / f);
  }
  std::printf("  goal: first page painted within 1.5x of the floor\n");
  return 0;
}
