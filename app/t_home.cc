/*
 * Converts between TCommandLine and KString on one side and KHome's UTF-8 functions on the other.
 * Resolve passes the "--home" value, or an empty string when it is absent or has no value. Settle
 * resolves the home and seeds it only when it is the user-data default.
 */
#include "app/t_home.h"

#include "base/k_product.h"

KHome::Place THome::Resolve(const TCommandLine& arguments, const KHome::Environment& environment,
                            const KString& executable) {
  KString option;
  // A missing option or value reaches KHome::Resolve as an empty string.
  if (!arguments.OptionValue("--home", option)) option.Clear();
  return KHome::Resolve(option.ToUtf8(), environment, executable.ToUtf8());
}

KString THome::Settle(const TCommandLine& arguments, const KHome::Environment& environment,
                      const KString& executable) {
  const KHome::Place place = Resolve(arguments, environment, executable);
  // A home the operator named is used as it is; only the default one is
  // the program's to make and fill.
  if (place.rule == KHome::Rule::kUserData)
    KHome::Seed(place.path, KHome::SharedFolder(executable.ToUtf8()), KProduct::kVersion);
  return KString(place.path);
}

KString THome::ExecutablePath(const TCommandLine& arguments) {
  return KString(KHome::ExecutablePath(arguments.At(0).ToUtf8()));
}

KString THome::ShippedFonts(const KString& executable) {
  return KString(KHome::ShippedFonts(executable.ToUtf8()));
}

KString THome::ProgramFile(const KString& home) {
  KString file = home;
  // The slash is added only when missing: "/srv/t" and "/srv/t/" both give "/srv/t/telvane".
  if (file.Last() != u'/') file.Append(u'/');
  file.AppendUtf8("telvane");
  return file;
}
