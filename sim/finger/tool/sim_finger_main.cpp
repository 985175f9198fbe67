// sim-finger: writes synthetic fingerprints for people and for other tools.
//
//   sim-finger master  --out FILE [--seed N] [--pattern NAME]
//   sim-finger sheet   --out FILE [--seed N] [--fingers F] [--impressions M]
//   sim-finger dataset --out DIR  [--seed N] [--fingers F] [--impressions M] [--raw SENSOR_SEED]
//
// FILE ends in ".png" or ".pgm". A data set directory receives one 8-bit PGM
// per impression ("f000_i00.pgm"), with --raw a 16-bit PGM of its raw
// 12-bit sensor frame ("f000_i00_raw.pgm"), and "truth.txt" with each
// impression's sensor→master transform and coverage.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "sim/finger/dataset.h"
#include "sim/finger/sensor_frame.h"

namespace {

using sim::finger::Image8;

// Returns the exit code for refused arguments, so callers can write "return usage()".
int usage() {
  std::fprintf(stderr,
               "usage: sim-finger master  --out FILE [--seed N] [--pattern NAME]\n"
               "       sim-finger sheet   --out FILE [--seed N] [--fingers F] [--impressions M]\n"
               "       sim-finger dataset --out DIR  [--seed N] [--fingers F] [--impressions M]"
               " [--raw SENSOR_SEED]\n"
               "patterns: arch, tented-arch, left-loop, right-loop, whorl\n");
  return 2;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The length test must come first: with a shorter name the unsigned subtraction would wrap
  // around.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The ending alone selects the format, and the comparison is case-sensitive, so ".PNG" is refused.
// The refusal comes after the picture has been made, and callers turn it into exit code 1.
bool writeImage(const std::string& path, const Image8& image) {
  if (endsWith(path, ".png")) return sim::finger::writePng(path, image);
  if (endsWith(path, ".pgm")) return sim::finger::writePgm(path, image);
  std::fprintf(stderr, "sim-finger: %s: name must end in .png or .pgm\n", path.c_str());
  return false;
}

// Base 0 accepts decimal, hexadecimal and octal: "16", "0x10" and "020" are the same number. *out
// is overwritten even when the text is bad, so callers should pass a scratch variable.
bool parseNumber(const std::string& text, unsigned long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtoull(text.c_str(), &end, 0);
  // The whole text must be consumed, so "12x" fails. The sign needs its own test because strtoull
  // accepts "-1" and returns the largest value.
  return *end == '\0' && text[0] != '-';
}

struct Arguments {
  // Keyed by the option name without its leading dashes.
  std::map<std::string, std::string> values;

  bool has(const std::string& key) const { return values.count(key) != 0; }
  // Reads a numeric option into *out (kept when absent); false on bad text
  // or a value outside [low, high].
  bool number(const std::string& key, unsigned long long low, unsigned long long high,
              unsigned long long* out) const {
    auto it = values.find(key);
    // An absent option is a success and leaves the caller's default in *out.
    if (it == values.end()) return true;
    unsigned long long v = 0;
    if (!parseNumber(it->second, &v) || v < low || v > high) {
      std::fprintf(stderr, "sim-finger: bad value for --%s: %s\n", key.c_str(), it->second.c_str());
      return false;
    }
    *out = v;
    return true;
  }
};

// Options come in pairs after the command, so "--seed 3 --out" fails for lack of a last value. A
// repeated option keeps its last value, and names are not checked here: one that the command does
// not read has no effect.
bool parseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 2; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    args->values[key.substr(2)] = argv[i + 1];
  }
  return args->has("out");
}

int runMaster(const Arguments& args) {
  unsigned long long seed = 1;
  if (!args.number("seed", 0, ~0ULL, &seed)) return 2;
  sim::finger::MasterOptions options;
  if (args.has("pattern")) {
    options.pattern = sim::finger::parsePattern(args.values.at("pattern").c_str());
    // An unknown name yields no pattern. Without --pattern this block is skipped and the options
    // keep their default.
    if (!options.pattern) return usage();
  }
  const auto master = sim::finger::MasterPrint::generate(seed, options);
  return writeImage(args.values.at("out"), master.picture()) ? 0 : 1;
}

bool datasetOptions(const Arguments& args, sim::finger::DatasetOptions* options) {
  unsigned long long seed = 1, fingers = 4, impressions = 6;
  // Evaluation stops at the first bad value, so one message is printed. *options is touched only
  // once the three values have passed, and the upper limits make the casts to int lossless.
  if (!args.number("seed", 0, ~0ULL, &seed) || !args.number("fingers", 1, 10000, &fingers) ||
      !args.number("impressions", 1, 1000, &impressions)) {
    return false;
  }
  options->seed = seed;
  options->fingers = static_cast<int>(fingers);
  options->impressionsPerFinger = static_cast<int>(impressions);
  return true;
}

int runSheet(const Arguments& args) {
  sim::finger::DatasetOptions options;
  if (!datasetOptions(args, &options)) return 2;
  sim::finger::Dataset dataset(options);
  // The sheet's extent is that of the data set, so it shows each impression of each finger.
  const Image8 sheet = sim::finger::contactSheet(dataset, dataset.fingers(), dataset.impressionsPerFinger());
  return writeImage(args.values.at("out"), sheet) ? 0 : 1;
}

int runDataset(const Arguments& args) {
  sim::finger::DatasetOptions options;
  if (!datasetOptions(args, &options)) return 2;
  unsigned long long sensorSeed = 0;
  if (!args.number("raw", 0, ~0ULL, &sensorSeed)) return 2;
  // Asked separately because 0 is a valid sensor seed and cannot stand for "no raw frames". The
  // sensor model below is built either way but used only with --raw.
  const bool raw = args.has("raw");
  const std::string dir = args.values.at("out");
  sim::finger::Dataset dataset(options);
  const auto sensor = sim::finger::SensorModel::make(sensorSeed);

  const std::string truthPath = dir + "/truth.txt";
  // Opened before any impression is rendered, so a missing or read-only directory is reported at
  // once.
  std::FILE* truth = std::fopen(truthPath.c_str(), "w");
  if (!truth) {
    std::fprintf(stderr, "sim-finger: cannot write %s\n", truthPath.c_str());
    return 1;
  }
  std::fprintf(truth, "# finger impression a b tx c d ty coverage (sensor -> master pixels)\n");
  bool ok = true;
  // Both loops test ok, so the first failed write ends the run instead of failing again for each
  // remaining file.
  for (int f = 0; f < dataset.fingers() && ok; ++f) {
    for (int m = 0; m < dataset.impressionsPerFinger() && ok; ++m) {
      const auto impression = dataset.impression(f, m);
      char name[64];
      // The widths are minimums: finger 12, impression 3 gives "/f012_i03", and finger 1234 simply
      // takes four digits. The limits on the options keep the name far below 64 characters.
      std::snprintf(name, sizeof name, "/f%03d_i%02d", f, m);
      ok = sim::finger::writePgm(dir + name + ".pgm", sim::finger::enhancedImage(impression));
      if (ok && raw) {
        // The noise seed is derived from finger and impression, so running the same command again
        // gives the same raw frames.
        const auto frame = sim::finger::rawFrame(sensor, &impression, {}, dataset.impressionSeed(f, m, 0));
        ok = sim::finger::writePgm16(dir + name + "_raw.pgm", frame, sim::finger::kSensorWidth,
                                     sim::finger::kSensorHeight, sim::finger::kMaxSample);
      }
      const auto& t = impression.sensorToMaster;
      // The columns follow the heading: first the transform's row a b tx, then c d ty, then the
      // coverage.
      std::fprintf(truth, "%d %d %.9f %.9f %.6f %.9f %.9f %.6f %.4f\n", f, m, t.a, t.b, t.tx, t.c, t.d, t.ty,
                   impression.coverage());
    }
  }
  // fclose writes out what is still buffered, so a full disk may show only here. It stands before
  // && so that the file is closed even after an earlier failure.
  ok = std::fclose(truth) == 0 && ok;
  if (!ok) std::fprintf(stderr, "sim-finger: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  Arguments args;
  // Options are checked before the command is known, so an unknown command with valid options
  // falls through to the last line; both ways end in exit code 2.
  if (!parseArguments(argc, argv, &args)) return usage();
  if (command == "master") return runMaster(args);
  if (command == "sheet") return runSheet(args);
  if (command == "dataset") return runDataset(args);
  return usage();
}
