// What a test needs of the test patch server (tests/sunucu), for both builds.
//
// CTest starts one server per build folder as the fixture "sunucu"; the test
// gets KV_SUNUCU_BILGI (the file with the ports) and KV_SUNUCU_KOK (the served
// folder). A file written to sunucu_kok() / "a/b.bin" is served at
// sunucu_http() + u"/a/b.bin" and sunucu_https() + u"/a/b.bin". Many test
// programs share the server at once: put each test's files under a folder of
// its own (benzersiz() gives a fresh name).
//
// Faults are asked for in the path, never in a query:
//   sunucu_http() + ariza("kes=100") + u"/a/b.bin"
// serves /a/b.bin with the rules applied. Rules, comma separated:
//   durum=N       answer status N with a small text body (a 3xx also gets
//                 "Location: <rest of the path>")
//   yonlendir     302 with "Location: <rest of the path>"
//   tam           ignore Range: 200 with the whole file
//   araliksiz     answer a range with 206 but no Content-Range
//   aralik_kay=K  Content-Range names start + K instead of the true start
//   aralik_son_kay=K  ... and end + K instead of the true end
//   aralik_toplam=T   ... and T as the total instead of the file's size
//   kes=N         after N body bytes close the connection cleanly (the
//                 announced length stays the full one)
//   sifirla=N     after N body bytes reset the connection (TCP RST)
//   fazla=N       send N bytes ('x') beyond the announced length
//   bekle=MS      stall MS milliseconds before the answer, or, with
//   bekle_bayt=N  after N body bytes
//   yavas=MS      body in pieces of 1024 bytes, MS milliseconds apart
//   ilk=N         the rules hold for the first N requests of this rule set
//                 only; later ones are served normally
//   yalniz=TEXT   the rules hold only for paths that contain TEXT (no '/' or
//                 ','); other requests are served normally and not counted
//   aralikta      likewise, only for requests for a span ("Range: bytes=A-B")
// An unknown rule is answered with 400. Without faults the server serves files
// with 200, answers "Range: bytes=A-" / "bytes=A-B" with 206 and
// "Content-Range: bytes A-B/SIZE", a start at or past the end with 416, and a
// missing file with 404.
//
// Every function may be called from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::test {

// "http://127.0.0.1:PORT" and "https://127.0.0.1:PORT", no trailing '/'.
// Fail the calling test (ADD_FAILURE) and return empty when the server's
// information cannot be read.
std::u16string sunucu_http();
std::u16string sunucu_https();
// The same with "localhost" as the host.
std::u16string sunucu_http_localhost();
std::u16string sunucu_https_localhost();

// The served folder as this build sees it (Z:\... under Wine).
std::filesystem::path sunucu_kok();

// The server's self-signed certificate (PEM) as this build sees it; trusted by
// nothing unless a test passes it on.
std::filesystem::path sunucu_sertifikasi();

// A name nobody else used: process id, time and a counter, [0-9a-z-] only.
std::string benzersiz();

// The path prefix "/_ariza/<kurallar>,no=<benzersiz()>", to put between the
// base URL and the path. Every call makes a new rule set (fresh ilk counter),
// so that a test's rule sets never meet another test's or an earlier run's.
std::u16string ariza(std::string_view kurallar);

// One request as the server received it.
struct Istek {
  std::string kanal;   // "http" or "https"
  std::string yontem;  // "GET", ...
  std::string hedef;   // the request target as sent (not decoded)
  // The client's port of the connection it came on: one connection, one
  // port (a client's ports are not reused within a test's few seconds).
  unsigned baglanti = 0;
  std::vector<std::pair<std::string, std::string>> basliklar;  // sorted by name

  // Values of the header `ad` (case-insensitive), in order.
  std::vector<std::string> baslik(std::string_view ad) const;
};

// Every recorded request whose target contains `parca`, oldest first. A
// request is recorded before its answer is sent.
std::vector<Istek> istekler(std::string_view parca);

}  // namespace kv::test
