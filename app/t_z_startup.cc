#include "app/t_z_startup.h"

#include <langinfo.h>
#include <sys/resource.h>

#include <QLocale>
#include <string>

#include "app/t_profile_choice.h"
#include "app/t_z_alerts.h"
#include "base/k_file_extension.h"
#include "base/k_log.h"
#include "base/k_x.h"
#include "config/k_atomic_save.h"
#include "config/k_default_settings.h"
#include "config/k_language_files.h"
#include "config/k_profile.h"
#include "config/k_r_string.h"
#include "config/k_r_types.h"
#include "config/k_registry.h"
#include "ports/k_serial_port_info.h"
#include "ports/k_socket.h"

namespace {

KString FromQt(const QString& text) {
  return KString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<size_t>(text.size())));
}

}  // namespace

TZStartup::TZStartup(const KString& home, const KFile& programFile, TZAlerts& alerts)
    : home_(home), programFile_(programFile.Path()), alerts_(alerts) {}

TZStartup::~TZStartup() {
  CloseLog();
}

void TZStartup::OpenSettings() {
  ChooseSettingsFile();
  CreateSettingsTree();
  ApplyDefaults();
  LoadSettings();
  DiscoverLanguages();
  if (!settingsLoaded_) SeedLanguageChoice();
  LoadLanguage();
  if (!settingsLoaded_) ApplyFirstRunTable();
}

void TZStartup::StartServices(bool serialPortsOff) {
  CreateLog();
  StartPorts(serialPortsOff);
  ReadSubsystemSettings();
  RegisterFileTypes();
}

void TZStartup::RaisePriority() {
  // The high class with the main thread at its lowest level comes out a
  // little above normal; a refusal (no privilege) is no error.
  setpriority(PRIO_PROCESS, 0, -2);
}

void TZStartup::ChooseSettingsFile() {
  settingsFile_.SetPath(programFile_.Path());
  settingsFile_.SetExtension(KString("cfg"));
  KString63 name;
  if (!ReadProfileName(name)) WriteProfileName(KString());
  profileName_ = name;
  if (name.IsEmpty()) return;
  KFile named(settingsFile_.Path());
  if (TProfileChoice::IsUsableName(name)) {
    KString path;
    settingsFile_.Directory(path);
    path.Append(u'/');
    path.Append(name);
    path.Append(u".cfg");
    named.SetPath(path);
  }
  if (!TProfileChoice::IsUsableName(name) || !named.Exists()) {
    profileName_.Clear();
    WriteProfileName(KString());
    return;
  }
  settingsFile_.SetPath(named.Path());
}

void TZStartup::CreateSettingsTree() {
  KRTypes::Register();
  registry_ = std::make_unique<KRegistry>();
  alerts_.SetRegistry(registry_.get());
}

void TZStartup::ApplyDefaults() {
  registry_->ApplyTable(KDefaultSettings::Table());
}

void TZStartup::LoadSettings() {
  KProfile profile(settingsFile_.Path());
  try {
    settingsLoaded_ = profile.Load(*registry_);
    if (settingsLoaded_) settingsEncoding_ = profile.Encoding();
  } catch (const KX&) {
    alerts_.ReportError(6001, -1, settingsFile_.Path());
  }
}

void TZStartup::DiscoverLanguages() {
  languages_ = std::make_unique<KLanguageFiles>(home_);
  languages_->Discover(*registry_);
}

void TZStartup::SeedLanguageChoice() {
  KRString* choice = registry_->LookupString(KString("\\Language\\Choice"));
  if (!choice) return;
  // The C locale names no language; the catalogue's own is English.
  const QString locale = QLocale::system().name();
  KString name = locale == QLatin1String("C") || locale == QLatin1String("POSIX") ? KString("en_US")
                                                                                  : FromQt(locale);
  if (const char* codeSet = nl_langinfo(CODESET); codeSet && codeSet[0]) {
    name.Append(u'.');
    name.AppendUtf8(codeSet);
  }
  choice->SetValue(name);
}

void TZStartup::LoadLanguage() {
  if (languages_->Choose(*registry_)) languages_->Load(*registry_);
}

void TZStartup::ApplyFirstRunTable() {
  registry_->ApplyTable(KDefaultSettings::FirstRunTable());
}

void TZStartup::CreateLog() {
  // A home named on the command line may not exist yet; the log and the
  // profile need it.
  if (!KFile(home_).DirectoryExists()) programFile_.CreateDirectories();
  // What saves killed in an earlier run left beside their files.
  KAtomicSave::RemoveLeftoversIn(home_.ToUtf8());
  log_ = std::make_unique<KLog>();
  const int32_t logSize = registry_->LookupInt(KString("\\General\\LogSize"),
                                               static_cast<int32_t>(KLog::kDefaultMaxBytes));
  log_->SetMaxBytes(logSize);
  KFile path(programFile_.Path());
  path.SetExtension(KString("log"));
  log_->Open(path.Path());
  KLog::SetInstance(log_.get());
  alerts_.SetLog(log_.get());
  if (log_->MaxBytes() != logSize) {
    KString line(u"\\General\\LogSize ");
    line.AppendInt(logSize);
    line.Append(u" is held to ");
    line.Append(KString(std::to_string(log_->MaxBytes()).c_str()));
    KLog::Log(line, KLog::kMessage);
  }
}

void TZStartup::StartPorts(bool serialPortsOff) {
  KSerialPortInfo::EnumerateAtStartUp(registry_.get(), serialPortsOff);
  KSocket::StartNetwork();
}

void TZStartup::ReadSubsystemSettings() {
  // FIXME: time separators and wind units, bitmap and video-display
  // settings, source defaults, editor scale and grid, monitor functions:
  // each arrives with its subsystem.
}

void TZStartup::RegisterFileTypes() {
  const char* const types[][2] = {{"tga", "\\Strings\\FileTypes\\Targa"},
                                  {"ps", "\\Strings\\FileTypes\\Postscript"},
                                  {"tln", "\\Strings\\FileTypes\\Layout"}};
  for (const auto& [extension, path] : types) {
    const KString description = alerts_.Text(KString(path), KString(extension));
    // The list is process-wide and outlives one run of the sequence.
    if (KFileExtension* known = KFileExtension::Find(KString(extension)))
      known->SetDescription(description);
    else
      KFileExtension::Register(KString(extension), description);
  }
}

void TZStartup::ReleaseSubsystems() {
  // FIXME: release the static resources of each subsystem as it arrives.
  KSocket::StopNetwork();
  KSerialPortInfo::Clear();
}

void TZStartup::WriteBackLanguage() {
  // A failed write leaves the old file; nothing is reported.
  if (languages_) languages_->WriteBack(*registry_);
}

void TZStartup::SaveSettings() {
  // The profile writer replaces the file only once the new text is complete
  // and synced, so a crash during the save keeps the old profile.
  KProfile profile(settingsFile_.Path());
  profile.SetEncoding(settingsEncoding_);
  try {
    profile.Save(*registry_);
  } catch (const KX&) {
    alerts_.ReportError(6002, -1, settingsFile_.Path());
  }
}

void TZStartup::CloseSettings() {
  alerts_.SetRegistry(nullptr);
  languages_.reset();
  registry_.reset();
  KRTypes::Clear();
  CloseLog();
  log_.reset();
}

void TZStartup::CloseLog() {
  if (!log_) return;
  alerts_.SetLog(nullptr);
  KLog::SetInstance(nullptr);
  log_->Close();
}

bool TZStartup::ReadProfileName(KString63& name) {
  return TProfileChoice(TProfileChoice::DefaultPath()).Read(name);
}

bool TZStartup::WriteProfileName(const KString& name) {
  return TProfileChoice(TProfileChoice::DefaultPath()).Write(name);
}
