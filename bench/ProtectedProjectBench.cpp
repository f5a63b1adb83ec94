// Opening protected project files of 50 MB: the scrambled form and the
// enciphered form (a version 6 project image padded to 50 MB), beside the
// raw work of the enciphered form (RC4 plus SHA-1 over the same bytes in
// 4 MiB pieces). The reader should stay close to the raw figure: one pass
// through one buffer into its temporary copy, then the project read. The
// files are made once in a private folder removed at exit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtSignList.h"
#include "doc/ObjectFileHeaderV6.h"
#include "platform/crypt/CryptDigest.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/KvtProjectServices.h"
#include "util/HxCrypt.h"
#include "util/HxMemFile.h"
#include "util/HxScrambler.h"

namespace {

// Writes two protected files around one body and times a complete LoadFile of each. The first call
// of TheFiles builds the body and both files and keeps the body in memory, so that cost falls
// before the first timed loop. Each writer puts a _PROTHEAD in front, whose digest is the SHA-1 of
// the plain body and whose fp entries locate the smaller parts. All three benchmarks count
// kBodySize bytes per iteration, which makes their rates comparable.
constexpr size_t kBodySize = 50u * 1024 * 1024;
// A body of 50 MiB splits into twelve full pieces and a last one of 2 MiB, hence the std::min in
// the loops.
constexpr size_t kPiece = 0x400000;
const char kPassword[] = "Secret1";

// The padding starts from a fixed value, so the body is the same in each run. A missing image
// raises no error here: the body is then padding alone.
std::vector<uint8_t> Body() {
  std::ifstream in(std::string(KVT_SOURCE_DIR) + "/tests/data/project/legacy/v6_basic.kvt", std::ios::binary);
  std::vector<uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t x = 12345;
  while (body.size() < kBodySize) {
    // The product wraps modulo 2^32. The low bits of such a generator repeat after short periods,
    // so the byte comes from bits 16 to 23.
    x = x * 1103515245u + 12345u;
    body.push_back(static_cast<uint8_t>(x >> 16));
  }
  return body;
}

void Sha1(const std::vector<uint8_t>& body, uint8_t out[20]) {
  std::vector<uint8_t> d = CryptDigest::Of(CryptDigest::Sha1, body.data(), body.size());
  std::memcpy(out, d.data(), 20);
}

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

struct Files {
  std::filesystem::path dir;
  std::string scrambled, enciphered;
  std::vector<uint8_t> body;
  Files() {
    // The parent folder is read before TMPDIR is pointed at the new one. mkdtemp fills in the X's
    // inside pattern itself, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-protected-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    ::setenv("TMPDIR", dir.c_str(), 1);
    body = Body();
    scrambled = (dir / "scrambled.kvt").string();
    enciphered = (dir / "enciphered.kvt").string();
    WriteScrambled();
    WriteEnciphered();
  }
  // The error_code form keeps a failed removal from throwing out of a destructor.
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // Layout: head, password entry, scrambled body. The digest is taken from the plain body, and the
  // scrambler works on a copy because WriteEnciphered needs the body unchanged.
  void WriteScrambled() {
    _PROTHEAD head{};
    head.nSize = sizeof head;
    head.nMarker = kProtectMarker;
    Sha1(body, head.digest);
    HxMemFile entry(TRUE);
    WriteFilePtrSStringV6(&entry, &head.fp[0], u"Secret1", 0, kBlockScrambled);
    // The entry was written to a memory file of its own, but lies behind the head in the finished
    // file, so its offset moves by the head's size. This must precede the Append that copies the
    // head's bytes.
    head.fp[0].offset += sizeof head;
    std::vector<uint8_t> out;
    Append(out, &head, sizeof head);
    Append(out, entry.GetBufferPtr(), entry.GetLength());
    std::vector<uint8_t> data = body;
    HxScrambler scrambler(kPassword, 7, 0, 0);
    scrambler.Run(data.data(), static_cast<int64_t>(data.size()));
    Append(out, data.data(), data.size());
    std::ofstream(scrambled, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
  }
  // Layout: head, check string, body, sign list. One cipher object enciphers the parts in the
  // order in which they lie in the file.
  void WriteEnciphered() {
    _PROTHEAD head{};
    head.nSize = sizeof head;
    head.nMarker = kProtectMarker;
    Sha1(body, head.digest);
    HxCryptEx cipher(kPassword, 7);
    std::string check = DocKeyProtectCheck();
    cipher._Encrypt(check.data(), static_cast<int64_t>(check.size()), static_cast<int64_t>(check.size()));
    head.fp[0] = {static_cast<int32_t>(check.size()), 1, static_cast<int64_t>(sizeof head)};
    std::vector<uint8_t> data = body;
    for (size_t at = 0; at < data.size(); at += kPiece) {
      const int64_t n = static_cast<int64_t>(std::min(kPiece, data.size() - at));
      cipher._Encrypt(data.data() + at, n, n);
    }
    KvtSignList list;
    AddSignStamp(&list, 1700000000, 1);
    std::memcpy(list.m_digest, head.digest, 20);
    HxMemFile signs(TRUE);
    WriteSignList(&list, &signs, &cipher);
    // The sign list's length is known only once it is written, so the head is completed here and
    // appended afterwards.
    head.fp[1] = {static_cast<int32_t>(signs.GetLength()), 1,
                  static_cast<int64_t>(sizeof head + check.size() + data.size())};
    std::vector<uint8_t> out;
    Append(out, &head, sizeof head);
    Append(out, check.data(), check.size());
    Append(out, data.data(), data.size());
    Append(out, signs.GetBufferPtr(), signs.GetLength());
    std::ofstream(enciphered, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void Open(benchmark::State& state, const std::string& path) {
  KvtProjectInstallServices();
  // Each iteration opens the file with a new KvtMgr, so no project state carries over. The
  // password is set before LoadFile, which needs it to read the body.
  for (auto _ : state) {
    KvtMgr project(nullptr, 1);
    project.SetPassword(u"Secret1", 0);
    int error = 0;
    if (!project.LoadFile(std::u16string(path.begin(), path.end()), &error, nullptr)) {
      state.SkipWithError("the protected project did not read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBodySize));
}

void BM_OpenScrambled(benchmark::State& state) { Open(state, TheFiles().scrambled); }
void BM_OpenEnciphered(benchmark::State& state) { Open(state, TheFiles().enciphered); }

// The raw work of the enciphered form: RC4 and SHA-1 over the body in pieces.
void BM_RawRc4Sha1(benchmark::State& state) {
  // Deciphering happens in place, so this works on a copy. From the second iteration on the bytes
  // differ, which does not matter: the work of RC4 and SHA-1 depends on the length, not the
  // content.
  std::vector<uint8_t> data = TheFiles().body;
  for (auto _ : state) {
    HxCryptEx cipher(kPassword, 7);
    CryptDigest digest(CryptDigest::Sha1);
    for (size_t at = 0; at < data.size(); at += kPiece) {
      const int64_t n = static_cast<int64_t>(std::min(kPiece, data.size() - at));
      cipher._Decrypt(data.data() + at, n);
      digest.Update(data.data() + at, static_cast<size_t>(n));
    }
    uint8_t out[20];
    digest.Final(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBodySize));
}

}  // namespace

BENCHMARK(BM_OpenScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEnciphered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRc4Sha1)->Unit(benchmark::kMillisecond);
