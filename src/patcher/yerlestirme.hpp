// Putting verified downloads in place: the flush, close and replacing rename
// of a complete temporary file inside the folder its download held open,
// either at once or on a commit stage of its own thread, which works in order
// while the run fetches the next file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosya.hpp"

namespace kv {

// A complete download whose digest matched, still under its temporary name:
// the folder it lies in, held since the download began, and the file, open.
struct Teslim {
  platform::AcikKlasor klasor;
  platform::AcikDosya dosya;
  std::u16string gecici;  // the temporary name inside `klasor`
  std::u16string ad;      // the target's name inside `klasor`
  std::string yol;        // the entry's manifest path, for texts and the log
  uint64_t boyut = 0;
  bool kendisi = false;  // the running launcher's own executable
  bool yazildi = false;  // the file was flushed since its last write
  std::string nasil;     // logged after "indirildi: " when not empty
};

// "Diske yazılamadı: " + yol + " (disk dolu olabilir)".
std::string diske_yazilamadi(const std::string& yol);

// Flushes and closes the file, then renames it onto the target inside the
// held folder with a replacing, written-through move; `ek` is added to the
// move's flags (tasi_klasor_sonra leaves the folder's flush to the caller).
// The launcher's own file: where the system refuses to replace a running
// program's file (Windows), it is moved aside to ".eski" first and put back if
// the new one cannot take its name; `yenilendi` is set once it is replaced.
// The web view's loader (yukleyici_mi, common/adlar.hpp), which an open window
// holds loaded, is moved aside the same way, with the ordinary text and
// without `yenilendi`. A
// rename that happened stands even when the folder could not be flushed after
// it; that is reported as a failed write. False with the text in `hata`; a
// temporary file that was not moved stays, complete, under the download's own
// name (a body a patch built is moved there from its own), so that the next
// run puts it in place without fetching it again.
bool yerine_koy(Teslim& t, uint32_t ek, std::atomic<bool>& yenilendi, std::string& hata);

// Folders whose names changed other than by the commit stage's renames: a
// folder that lost a file or a folder to a deletion, and the folder in which
// the walk created one. The state file may record the run only once these
// changes are on disk, as the renames are: a deletion lost to a power cut
// would bring back a file that no later state file lists (and so no later run
// deletes), a lost folder would drop the files the state records in it. Each
// folder is flushed once, just before the state file. Run thread only.
class DegisenKlasorler {
 public:
  // `goreli`: below the install folder, '/' between components (empty: the
  // install folder itself); `etiket`: the entry's path that changed it, for
  // the text should the flush fail. A folder already noted keeps its label.
  void ekle(const std::u16string& goreli, const std::string& etiket);
  void ekle(const std::vector<std::u16string>& klasorler, const std::string& etiket);
  // The folder of the release path `yol` (lost or gained a name in it).
  void yolun_klasoru(const std::string& yol);

  // Flushes each noted folder (opened below `klasor_uzun` without following
  // anything; one that is gone or is no folder now has nothing to flush) and
  // forgets them. False with "Diske yazılamadı: " + label in `hata` at the
  // first that cannot be flushed. Nothing to do on Windows, where each change
  // is written through by the system.
  bool diske_yaz(const std::u16string& klasor_uzun, std::string& hata);

 private:
  std::map<std::u16string, std::string> klasorler_;
};

// The commit stage: verified files handed over by the run are put in place in
// the order given, on a thread of its own started by the first hand-over, and
// each is logged ("indirildi: " + yol) once it is in place. The first failed
// commit ends the stage: what was queued behind it is closed and left as its
// complete temporary file (the next run puts it in place without a request),
// and nothing after it is logged. On POSIX each folder's flush after its
// renames is gathered and made by `bitir`, once per folder (a lost rename
// leaves the old file or the temporary, both of which the next run's
// verification repairs); Windows writes every rename through.
//
// What may be pending is bounded (files and bytes not yet flushed, and the
// descriptors they and the gathered folders hold, to half of what the process
// may still open when the stage is made), so the run waits in `ver` rather
// than run ahead of the disk or out of descriptors. `ver`, `bekle` and `bitir`
// are for one thread, the run's. Where the system refuses the stage its
// thread, `ver` commits each file itself before it returns.
class Yerlestirme {
 public:
  using GunlukFn = std::function<void(const std::string&)>;

  // `degisenler`, when given, is where the downloads note the folders their
  // walks create (see degisenler()). With `duraklat` and `durdur` given, no
  // file is committed while paused, unless a stop came (a stop still puts in
  // place what was handed over).
  Yerlestirme(std::atomic<bool>& yenilendi, GunlukFn gunluk,
              DegisenKlasorler* degisenler = nullptr,
              const std::atomic<bool>* duraklat = nullptr,
              const std::atomic<bool>* durdur = nullptr);
  // Waits for what was handed over, then ends the thread.
  ~Yerlestirme();
  Yerlestirme(const Yerlestirme&) = delete;
  Yerlestirme& operator=(const Yerlestirme&) = delete;

  // Hands a verified file over; waits while the stage is full. False, with the
  // file closed and left in its folder under its temporary name, once a
  // commit failed.
  bool ver(Teslim t);
  // The run ends early (an error, a stop): what was handed over is put in
  // place even while paused, so that the run's end does not wait for the
  // pause to end. Any thread.
  void duraklamayi_birak() { birak_.exchange(true); }
  // Set once a commit failed: a download under way may give up, as the run
  // ends with that failure.
  const std::atomic<bool>& bozuk() const { return bozuk_; }
  // The run's record of folders to flush before the state file, or null.
  DegisenKlasorler* degisenler() const { return degisenler_; }
  // Waits until every file handed over is in place, or a commit failed: then
  // false with its text in `hata`.
  bool bekle(std::string& hata);
  // As bekle, and then flushes every folder that received renames. False with
  // the text of the first failure.
  bool bitir(std::string& hata);

 private:
  void calis();
  // Commits one file and logs it; false with the text in `hata`. The stage
  // thread's, or the run's when there is none.
  bool yerlestir(Teslim& t, std::string& hata);

  std::atomic<bool>& yenilendi_;
  const GunlukFn gunluk_;
  DegisenKlasorler* const degisenler_;
  const std::atomic<bool>* const duraklat_;
  const std::atomic<bool>* const durdur_;
  std::mutex kilit_;
  std::condition_variable is_var_;   // the stage: something to do, or the end
  std::condition_variable yer_var_;  // the run: room in the queue, or all done
  struct Sirada {
    Teslim teslim;
    size_t tutamac;  // the descriptors it holds
  };
  std::deque<Sirada> kuyruk_;  // the front one is being committed
  uint64_t bayt_ = 0;          // the sizes of the files in kuyruk_
  size_t tutamac_ = 0;         // the descriptors they hold
  // Descriptors that the queue and the gathered folders may hold.
  const size_t kuyruk_tutamaci_;
  const size_t klasor_siniri_;
  bool bitsin_ = false;
  std::atomic<bool> bozuk_{false};
  std::atomic<bool> birak_{false};
  std::string hata_;
  // The stage thread's alone while it runs; the run's once bekle returned.
  platform::BekleyenKlasorler klasorler_;
  std::thread is_;
  bool satir_ici_ = false;  // no thread could be had: ver commits (run thread only)
};

}  // namespace kv
