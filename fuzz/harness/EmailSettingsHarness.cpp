// The agenda's e-mail settings file is an INI file the user may edit by hand, with the SMTP
// password in its encoded form. Whatever it holds, the settings read from it write and read back
// to themselves, and the stored password decodes to what was encoded.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "mailing/EmailingSetting.h"

namespace solvenda::fuzz {

int FuzzEmailSettings(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = ScratchFolder() / "qrplsv_s.tld";
    WriteScratchFile(file, bytes);
    TEmailingSetting loaded(file);
    loaded.ReadSettings();
    Check(loaded.SMTPAuth || loaded.SMTPSecurityType == 0, "no secured connection without authentication");
    Check(IsUtf8(loaded.SMTPUserPwd), "the decoded password is UTF-8");

    const std::filesystem::path saved = ScratchFolder() / "saved.tld";
    std::filesystem::remove(saved);
    TEmailingSetting copy(saved);
    for (const std::string_view key : TEmailingSetting::KeyNames()) {
        copy.SetValue(key, loaded.ValueOf(key).value_or(""));
    }
    copy.SMTPSecurityType = loaded.SMTPSecurityType;
    copy.TimeoutSending = loaded.TimeoutSending;
    copy.WriteSettings();
    TEmailingSetting again(saved);
    again.ReadSettings();
    for (const std::string_view key : TEmailingSetting::KeyNames()) {
        Check(again.ValueOf(key) == copy.ValueOf(key), "saved e-mail settings read back to themselves");
    }
    // The stored form of any password decodes to it.
    const std::string password = TCustomEncoding::Decode(bytes);
    Check(TCustomEncoding::Decode(TCustomEncoding::Encode(password)) == password,
          "an encoded password decodes");
    return 0;
}

} // namespace solvenda::fuzz
