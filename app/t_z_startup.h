#pragma once

#include <memory>

#include "base/k_file.h"
#include "base/k_string.h"

class KLanguageFiles;
class KLog;
class KRegistry;
class TZAlerts;

// The program's settings from the start to the end of a run: which
// profile, the settings tree with its defaults, the language, the log and
// the subsystems that read the tree, and at the end the save. The alerts it
// is handed read their texts from the tree and write to the log while those
// exist.
class TZStartup {
 public:
  TZStartup(const KString& home, const KFile& programFile, TZAlerts& alerts);
  ~TZStartup();
  TZStartup(const TZStartup&) = delete;
  TZStartup& operator=(const TZStartup&) = delete;

  // A little above normal; a refusal (no privilege) is no error.
  static void RaisePriority();

  // Start-up, in order: the profile chosen for this run, the tree with the
  // defaults, the profile's values, the language and, on a first run, the
  // first-run table.
  void OpenSettings();
  // Then the log, the ports, the subsystems' settings and the file types.
  void StartServices(bool serialPortsOff);

  // Shutdown, in order.
  static void ReleaseSubsystems();
  // Writes the language texts back to their file (Ctrl and Shift at exit).
  void WriteBackLanguage();
  void SaveSettings();
  void CloseSettings();

  // The profile chosen for the next run.
  static bool ReadProfileName(KString63& name);
  static bool WriteProfileName(const KString& name);

  KRegistry* Registry() const { return registry_.get(); }
  KLog* Log() const { return log_.get(); }
  const KFile& SettingsFile() const { return settingsFile_; }
  const KString63& ProfileName() const { return profileName_; }
  bool SettingsLoaded() const { return settingsLoaded_; }
  int SettingsEncoding() const { return settingsEncoding_; }

 private:
  void ChooseSettingsFile();
  void CreateSettingsTree();
  void ApplyDefaults();
  void LoadSettings();
  void DiscoverLanguages();
  void SeedLanguageChoice();
  void LoadLanguage();
  void ApplyFirstRunTable();
  void CreateLog();
  void StartPorts(bool serialPortsOff);
  void ReadSubsystemSettings();
  void RegisterFileTypes();
  void CloseLog();

  const KString home_;
  KFile programFile_;
  TZAlerts& alerts_;
  KFile settingsFile_;
  KString63 profileName_;
  bool settingsLoaded_ = false;
  int settingsEncoding_ = 3;  // automatic until a profile is read
  std::unique_ptr<KRegistry> registry_;
  std::unique_ptr<KLanguageFiles> languages_;
  std::unique_ptr<KLog> log_;
};
