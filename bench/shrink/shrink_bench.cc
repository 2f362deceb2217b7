// Reduces JPEGs to 640 pixels wide with brisken-cli and, on the same files in the same run, with
// ImageMagick's convert and libvips's vipsthumbnail: the photographs named on the command line, a
// generated test chart (stripes of falling period, flat grey and a zone plate, 4000 x 3000) and a
// generated 6000 x 4000 picture of shading plus sensor-like noise. Each tool runs as its own
// process; wall time is the median of the runs, memory the largest peak resident size. Quality is
// the brightness SSIM of each tool's output against a Lanczos-3 reduction of the full-size source
// made here. A peer that is not installed is reported missing.
//
// usage: shrink_bench BRISKEN_CLI [RUNS [PHOTO.jpg...]]
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "bench/shrink/picture_quality.h"

namespace {

struct Sample {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;
};

bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& pixels, int w, int h,
               int subsampling) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, pixels.data(), w, 0, h, TJPF_RGB, &jpeg, &size, subsampling, 95, 0);
  bool ok = rc == 0;
  if (ok) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ok = out != nullptr && std::fwrite(jpeg, 1, size, out) == size;
    if (out) std::fclose(out);
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return ok;
}

// The classic trap for reducers: stripes from 2 to 13 pixels a period, a flat grey band where no
// stripes must appear, and a zone plate whose rings reach the finest period at its edge.
bool WriteChartJpeg(const std::string& path, int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  const double periods[] = {2, 3, 4, 5, 7, 9, 13, 0};
  const double cx = w / 2.0, cy = h / 3.0, edge = std::min(cx, cy);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double v;
      if (y >= 2 * h / 3) {
        const double period = periods[std::min(7, x * 8 / w)];
        v = period == 0 ? 128 : (std::fmod(x, period) < period / 2 ? 230 : 25);
      } else {
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        v = 128 + 110 * std::cos(3.14159265358979 * r2 / (2 * edge));
      }
      const auto c = static_cast<unsigned char>(v);
      unsigned char* px = &pixels[(static_cast<size_t>(y) * w + x) * 3];
      px[0] = px[1] = px[2] = c;
    }
  }
  return WriteJpeg(path, pixels, w, h, TJSAMP_444);
}

// A stand-in for a camera photo: smooth colour shading with sensor-like noise on every channel.
bool WriteNoiseJpeg(const std::string& path, int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  std::mt19937 random(1234);
  std::normal_distribution<float> noise(0.0f, 12.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
      const float base[3] = {40 + 160 * fx, 60 + 120 * fy, 200 - 150 * fx * fy};
      for (int c = 0; c < 3; ++c) {
        const float v = base[c] + noise(random);
        pixels[(static_cast<size_t>(y) * w + x) * 3 + c] =
            static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  return WriteJpeg(path, pixels, w, h, TJSAMP_420);
}

Sample RunOnce(const std::vector<std::string>& argv) {
  Sample sample;
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return sample;
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sample.peak_mib = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return sample;
}

Sample Measure(const std::vector<std::string>& argv, int runs) {
  std::vector<double> times;
  Sample result;
  result.ok = true;
  for (int i = 0; i < runs; ++i) {
    Sample s = RunOnce(argv);
    if (!s.ok) return Sample{};
    times.push_back(s.seconds);
    result.peak_mib = std::max(result.peak_mib, s.peak_mib);
  }
  std::sort(times.begin(), times.end());
  result.seconds = times[times.size() / 2];
  return result;
}

// The floor: in this process, from a file already read into memory, TurboJPEG decodes at the
// same DCT scale, a plain box filter averages to 640 wide and TurboJPEG encodes. No process start,
// no file reading, no careful resampling.
Sample TurboJpegFloor(const std::string& path, int runs) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Sample{};
  std::vector<unsigned char> file;
  unsigned char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0)
    file.insert(file.end(), block, block + n);
  std::fclose(in);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    tjhandle dec = tjInitDecompress();
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    tjDecompressHeader3(dec, file.data(), file.size(), &w, &h, &subsamp, &colorspace);
    int denom = 8;  // the strongest DCT reduction that keeps 640 pixels, as brisken-cli picks
    while (denom > 1 && (w + denom - 1) / denom < 640) denom /= 2;
    const int sw = (w + denom - 1) / denom, sh = (h + denom - 1) / denom;
    std::vector<unsigned char> scaled(static_cast<size_t>(sw) * sh * 3);
    if (tjDecompress2(dec, file.data(), file.size(), scaled.data(), sw, 0, sh, TJPF_RGB, 0) != 0)
      return Sample{};
    tjDestroy(dec);
    const int ow = 640, oh = static_cast<int>(static_cast<long>(h) * 640 / w);
    std::vector<unsigned char> out(static_cast<size_t>(ow) * oh * 3);
    for (int y = 0; y < oh; ++y) {
      const int y0 = y * sh / oh, y1 = std::max(y0 + 1, (y + 1) * sh / oh);
      for (int x = 0; x < ow; ++x) {
        const int x0 = x * sw / ow, x1 = std::max(x0 + 1, (x + 1) * sw / ow);
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx)
              sum += scaled[(static_cast<size_t>(yy) * sw + xx) * 3 + c];
          out[(static_cast<size_t>(y) * ow + x) * 3 + c] =
              static_cast<unsigned char>(sum / ((y1 - y0) * (x1 - x0)));
        }
      }
    }
    tjhandle enc = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(enc, out.data(), ow, 0, oh, TJPF_RGB, &jpeg, &size, TJSAMP_420, 75, 0);
    tjFree(jpeg);
    tjDestroy(enc);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  Sample sample;
  sample.ok = true;
  sample.seconds = times[times.size() / 2];
  return sample;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BRISKEN_CLI [RUNS]\n", argv[0]);
    return 2;
  }
  // A forked tool counts this process's resident memory as its own until it execs: keep big
  // buffers out of the heap so that freeing them gives the memory back at once.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  const std::string cli = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char folder_template[] = "/tmp/shrink-bench-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  // Named by absolute path: the peers as Debian installs them.
  const std::string convert = "/usr/bin/convert";
  const std::string vips = "/usr/bin/vipsthumbnail";

  struct Source {
    std::string name;
    std::string path;
  };
  std::vector<Source> sources;
  for (int i = 3; i < argc; ++i) {
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    sources.push_back({name, argv[i]});
  }
  sources.push_back({"chart", folder + "/chart.jpg"});
  sources.push_back({"noise6000", folder + "/noise.jpg"});
  if (!WriteChartJpeg(sources[sources.size() - 2].path, 4000, 3000) ||
      !WriteNoiseJpeg(sources.back().path, 6000, 4000)) {
    std::fprintf(stderr, "cannot write the generated pictures in %s\n", folder.c_str());
    return 1;
  }
  std::printf("%-24s %-14s %8s %9s %11s %7s\n", "picture", "tool", "seconds", "peak MiB",
              "vs brisken", "SSIM");
  int failures = 0;
  for (const Source& source : sources) {
    const std::string& src = source.path;
    const char* name = source.name.c_str();
    struct Tool {
      const char* label;
      std::string output;
      std::vector<std::string> argv;
      bool present;
    } tools[] = {
        {"brisken", folder + "/brisken.jpg", {}, Executable(cli)},
        {"vipsthumbnail", folder + "/vips.jpg", {}, Executable(vips)},
        {"convert", folder + "/convert.jpg", {}, Executable(convert)},
    };
    tools[0].argv = {cli, "photo", "shrink", src, tools[0].output};
    tools[1].argv = {vips, src, "-s", "640x", "-o", tools[1].output};
    tools[2].argv = {convert, src, "-resize", "640x", tools[2].output};
    // Every tool runs before the full-size reference is decoded here: a tool started from a big
    // process would count that process's memory as its own.
    Sample samples[3];
    for (int t = 0; t < 3; ++t) {
      if (tools[t].present) samples[t] = Measure(tools[t].argv, runs);
    }
    bench::Picture full;
    if (!bench::LoadLuma(src, &full)) {
      std::printf("%-24s cannot be decoded\n", name);
      ++failures;
      continue;
    }
    const double ours = samples[0].ok ? samples[0].seconds : 0;
    for (int t = 0; t < 3; ++t) {
      const Tool& tool = tools[t];
      const Sample& s = samples[t];
      if (!tool.present) {
        std::printf("%-24s %-14s %8s\n", name, tool.label, "missing");
        continue;
      }
      bench::Picture reduced;
      if (!s.ok || !bench::LoadLuma(tool.output, &reduced)) {
        std::printf("%-24s %-14s %8s\n", name, tool.label, "failed");
        ++failures;
        continue;
      }
      const double ssim =
          bench::Ssim(reduced, bench::LanczosReference(full, reduced.width, reduced.height));
      std::printf("%-24s %-14s %8.3f %9.1f %10.1fx %7.4f\n", name, tool.label, s.seconds,
                  s.peak_mib, ours > 0 ? s.seconds / ours : 0.0, ssim);
    }
    const Sample floor = TurboJpegFloor(src, runs);
    if (floor.ok) {
      std::printf("%-24s %-14s %8.3f %9s %10.1fx\n", name, "floor", floor.seconds, "-",
                  ours > 0 ? floor.seconds / ours : 0.0);
    }
  }
  std::printf(
      "(median of %d runs; 'vs brisken' = tool's time / brisken's time; SSIM = brightness SSIM\n"
      " against a Lanczos-3 reduction of the full-size source; 'floor' is TurboJPEG at a DCT\n"
      " scale leaving at least 640 pixels with a box filter, in-process from memory)\n",
      runs);
  std::string cleanup = "rm -rf '" + folder + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
  return failures == 0 ? 0 : 1;
}
