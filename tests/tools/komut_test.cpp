// The kv-yayin program itself: the publisher's whole round (key, release,
// verification, tampering) through its command line and exit codes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "yayin_ortam.hpp"

// Runs the built kv-yayin binary as a child process and judges it by its exit code, its stdout and
// its stderr. Each test works in a scratch folder of its own, and calistir starts the program
// there, waits for it and returns the outcome. PublishersRound is one ordered story: the key made
// first signs the release, and every later step relies on the tree the earlier ones left. The
// other two tests look at command-line handling. Code 0 means success, 1 a refused or failed
// operation, 2 a usage error.
extern char** environ;

namespace kv::test {
namespace {

struct Sonuc {
  // An exit status is never negative, so -1 marks a program that did not start or was ended by a
  // signal.
  int kod = -1;
  std::string cikti, hata;
};

// Output goes to files in `klasor` rather than pipes, so the child cannot block on a full pipe
// while the parent waits. Each call truncates the same two files; a Sonuc keeps copies, so earlier
// results stay usable.
Sonuc calistir(const fs::path& klasor, std::vector<std::string> args) {
  const char* program = std::getenv("KV_YAYIN_PROGRAMI");
  EXPECT_NE(program, nullptr) << "KV_YAYIN_PROGRAMI is set by CTest";
  // EXPECT_NE does not leave the function, and a null program must not reach the string insert
  // below.
  if (!program) return {};
  args.insert(args.begin(), program);
  // These pointers lead into the strings of `args`, so the vector must stay unchanged from here
  // until the spawn; the program name is therefore inserted first.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const fs::path cikti = klasor / "stdout", hata = klasor / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, cikti.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, hata.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, 0 on success. The child inherits the test's
  // environment unchanged.
  int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(rc, 0);
  Sonuc s;
  int durum = 0;
  // The order matters: there is a child to wait for only when rc is 0, and WEXITSTATUS has a
  // meaning only after WIFEXITED.
  if (rc == 0 && waitpid(pid, &durum, 0) == pid && WIFEXITED(durum)) s.kod = WEXITSTATUS(durum);
  s.cikti = dosya_icerigi(cikti);
  s.hata = dosya_icerigi(hata);
  return s;
}

TEST(Komut, PublishersRound) {
  const fs::path k = yeni_klasor();
  const std::string anahtar = (k / "anahtar").string(), oyun = (k / "oyun").string(),
                    agac = (k / "agac").string();
  fs::create_directories(k / "oyun" / "Ayarlar");
  dosya_yaz(k / "oyun" / "QorvanLauncher.exe", "MZ");
  // The space and the non-ASCII letters are deliberate: the same name goes through the command
  // line as the value of --ilk.
  dosya_yaz(k / "oyun" / "Ayarlar" / "kullanıcı ayarları.ini", "[ses]\n");

  Sonuc a = calistir(k, {"anahtar", "--cikti", anahtar});
  ASSERT_EQ(a.kod, 0) << a.hata;
  // The public key is 64 bytes, two hex digits each, so the first 128 characters of the file are
  // the whole key.
  const std::string hex = dosya_icerigi(k / "anahtar" / "acik_anahtar.txt").substr(0, 128);
  EXPECT_NE(a.cikti.find("\n" + hex + "\n"), std::string::npos) << a.cikti;
  // A PEM private key has PRIVATE in its header line, so this catches the secret key being
  // printed.
  EXPECT_EQ(a.cikti.find("PRIVATE"), std::string::npos);
  // A second run into the same folder is refused. The pair from the first run must survive it,
  // because `hex` was read before and still has to verify the release signed below.
  EXPECT_EQ(calistir(k, {"anahtar", "--cikti", anahtar}).kod, 1);

  const std::string pem = anahtar + "/ozel_anahtar.pem";
  Sonuc h = calistir(k, {"hazirla", "--oyun", oyun, "--yayin", agac, "--surum", "0.9.0",
                         "--anahtar", pem, "--ilk", "Ayarlar/kullanıcı ayarları.ini", "--zorunlu",
                         "--zaman", "2025-05-05 12:00", "--ilk-yayin"});
  ASSERT_EQ(h.kod, 0) << h.hata;
  EXPECT_NE(h.cikti.find("dosya: 2"), std::string::npos) << h.cikti;
  EXPECT_NE(h.cikti.find("sıra 1"), std::string::npos) << h.cikti;

  Sonuc d = calistir(k, {"denetle", "--yayin", agac, "--anahtar-hex", hex});
  EXPECT_EQ(d.kod, 0) << d.hata;

  // The same number again is refused; the next one is chosen by default.
  EXPECT_EQ(calistir(k, {"hazirla", "--oyun", oyun, "--yayin", agac, "--surum", "0.9.1",
                         "--anahtar", pem, "--sira", "1"})
                .kod,
            1);
  Sonuc h2 = calistir(k, {"hazirla", "--oyun", oyun, "--yayin", agac, "--surum", "0.9.1",
                          "--anahtar", pem, "--zorla"});
  ASSERT_EQ(h2.kod, 0) << h2.hata;
  EXPECT_NE(h2.cikti.find("sıra 2"), std::string::npos) << h2.cikti;
  // The game folder did not change between 0.9.0 and 0.9.1, so the second release adds no file
  // bodies, only a new sequence number.
  EXPECT_NE(h2.cikti.find("yeni ya da değişen: 0 dosya"), std::string::npos) << h2.cikti;

  // Pruning through the command line: a dry run lists, the real one keeps both releases'
  // files (one body serves both), a wrong key deletes nothing.
  Sonuc t = calistir(k, {"temizle", "--yayin", agac, "--anahtar-hex", hex, "--tut", "1", "--kuru"});
  EXPECT_EQ(t.kod, 0) << t.hata;
  EXPECT_NE(t.cikti.find("kuru çalışma: hiçbir şey silinmedi"), std::string::npos) << t.cikti;
  // 128 hex digits make a well-formed key, so the run gets past the argument check and fails with
  // 1, not 2.
  EXPECT_EQ(calistir(k, {"temizle", "--yayin", agac, "--anahtar-hex", std::string(128, '1')}).kod,
            1);
  EXPECT_EQ(calistir(k, {"temizle", "--yayin", agac, "--anahtar-hex", hex, "--tut", "0"}).kod, 2);
  // Progress is on, yet a short run on a file leaves stderr free of it.
  EXPECT_EQ(h2.hata.find("özetleniyor"), std::string::npos) << h2.hata;

  // A body is stored under its SHA-256, in a folder named by the first two digits. Deleting the
  // one for "MZ" takes away the launcher's content while the pointer and manifest stay intact.
  fs::remove(k / "agac" / "dosya" / sha256("MZ").substr(0, 2) / sha256("MZ"));
  Sonuc bozuk = calistir(k, {"denetle", "--yayin", agac, "--anahtar-hex", hex});
  EXPECT_EQ(bozuk.kod, 1);
  EXPECT_NE(bozuk.hata.find("QorvanLauncher.exe"), std::string::npos) << bozuk.hata;
  EXPECT_NE(bozuk.hata.find("eksik"), std::string::npos) << bozuk.hata;
}

TEST(Komut, UsageErrorsExitWithTwo) {
  const fs::path k = yeni_klasor();
  // A key of valid form, so that the duplicate --yayin is the only mistake in its case.
  const std::string hex(128, 'a');
  const struct {
    const char* ad;
    std::vector<std::string> args;
  } durumlar[] = {
      {"komut yok", {}},
      {"bilinmeyen komut", {"yayinla"}},
      {"eksik seçenek", {"hazirla", "--oyun", "o", "--yayin", "y", "--surum", "1"}},
      {"bilinmeyen seçenek", {"anahtar", "--cikti", "a", "--zorla"}},
      {"değersiz seçenek", {"anahtar", "--cikti"}},
      {"iki kez", {"denetle", "--yayin", "a", "--yayin", "b", "--anahtar-hex", hex}},
      {"başı sıfır sıra",
       {"hazirla", "--oyun", "o", "--yayin", "y", "--surum", "1", "--anahtar", "a", "--sira",
        "01"}},
      {"kısa anahtar", {"denetle", "--yayin", "a", "--anahtar-hex", "abc"}},
      {"onaltılık olmayan anahtar",
       {"denetle", "--yayin", "a", "--anahtar-hex", std::string(127, 'a') + "g"}},
  };
  for (const auto& c : durumlar) {
    Sonuc s = calistir(k, c.args);
    EXPECT_EQ(s.kod, 2) << c.ad << "\n" << s.hata;
    EXPECT_NE(s.hata.find("hata: "), std::string::npos) << c.ad;
  }
  EXPECT_EQ(calistir(k, {"--yardim"}).kod, 0);
}

TEST(Komut, HelpDescribesEveryOptionAndMistakesAreExplained) {
  const fs::path k = yeni_klasor();
  Sonuc genel = calistir(k, {"--help"});
  EXPECT_EQ(genel.kod, 0);
  for (const char* parca :
       {"anahtar", "hazirla", "denetle", "temizle", "KOMUT --help", "docs/yayinci.md"}) {
    EXPECT_NE(genel.cikti.find(parca), std::string::npos) << parca << "\n" << genel.cikti;
  }
  const struct {
    const char* komut;
    std::vector<std::string> secenekler;
  } yardimlar[] = {
      {"anahtar", {"--cikti"}},
      {"hazirla",
       {"--oyun", "--yayin", "--surum", "--anahtar", "--anahtar-hex", "--sira", "--ilk",
        "--zorunlu", "--zaman", "--kuru", "--liste", "--ilk-yayin", "--zorla", "--sessiz"}},
      {"denetle", {"--yayin", "--url", "--anahtar-hex", "--hepsi", "--ornek", "--sessiz"}},
      {"temizle", {"--yayin", "--anahtar-hex", "--tut", "--kuru"}},
  };
  for (const auto& y : yardimlar) {
    // Help wins over everything else on the line, even a wrong option.
    Sonuc s = calistir(k, {y.komut, "--yanlis", "--help"});
    EXPECT_EQ(s.kod, 0) << y.komut << s.hata;
    EXPECT_NE(s.cikti.find("docs/yayinci.md"), std::string::npos) << y.komut;
    for (const std::string& o : y.secenekler) {
      // The newline, the indent and the trailing space pin the option to the start of its own help
      // line; without the space, --anahtar-hex would also satisfy --anahtar.
      EXPECT_NE(s.cikti.find("\n  " + o + " "), std::string::npos) << y.komut << " " << o;
    }
  }
  EXPECT_NE(
      calistir(k, {"hazirla", "-h"}).cikti.find("varsayılan: ağaçtaki işaretçinin sırası + 1"),
      std::string::npos);
  for (const char* s : {"--surum", "--version"}) {
    Sonuc v = calistir(k, {s});
    EXPECT_EQ(v.kod, 0);
    EXPECT_EQ(v.cikti.rfind("kv-yayin 0.1.0", 0), 0u) << v.cikti;
  }

  // One run must report every mistake. A misspelt option still takes its value, so "y" and "a" are
  // not reported, while "fazla" is left over; --oyun was given, so the missing list holds the
  // other three.
  Sonuc yanlis =
      calistir(k, {"hazirla", "--oyun", "o", "--yayn", "y", "--anahtar-hx", "a", "fazla"});
  EXPECT_EQ(yanlis.kod, 2);
  for (const char* parca :
       {"hata: bilinmeyen seçenek: --yayn; bunu mu demek istediniz: --yayin",
        "hata: bilinmeyen seçenek: --anahtar-hx; bunu mu demek istediniz: --anahtar-hex",
        "hata: beklenmeyen değer: fazla", "hata: eksik seçenekler: --yayin, --surum, --anahtar\n",
        "kv-yayin hazirla --help"}) {
    EXPECT_NE(yanlis.hata.find(parca), std::string::npos) << parca << "\n" << yanlis.hata;
  }
  EXPECT_EQ(yanlis.hata.find("hata: bilinmeyen seçenek: y"), std::string::npos) << yanlis.hata;
  Sonuc komut = calistir(k, {"denetel"});
  EXPECT_NE(komut.hata.find("bunu mu demek istediniz: denetle"), std::string::npos) << komut.hata;
  // With no similar option name, no suggestion is made.
  EXPECT_EQ(calistir(k, {"hazirla", "--zzzzzzzz"}).hata.find("bunu mu"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
