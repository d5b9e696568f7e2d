// `settings email [--set KEY=VALUE ...]`: the reminder e-mail settings of the agenda
// (qrplsv_s.tld), printed one KEY=VALUE a line, the SMTP password masked; each --set changes one
// key through TEmailingSetting, checked as the settings dialog checks it, and the file is written
// once all of them were taken. A line break in Body is written "\n".
#include "cli/CliCommand.h"
#include "mailing/EmailingSetting.h"
#include "platform/PlatformError.h"

namespace solvenda {

namespace {

// Turns each LF into the two characters backslash and n, and drops CR, so "a\r\nb" prints as a\nb
// and every value stays on its one output line.
std::string EscapeLines(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// The inverse for --set values: only a backslash followed by n becomes a line break; any other
// backslash is kept as it is.
std::string UnescapeLines(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

class SettingsCommand final : public CliCommand
{
public:
    std::string Name() const override { return "settings"; }
    std::string Description() const override
    {
        return "show or change the reminder e-mail settings (settings email)";
    }

    void AddOptions(CLI::App& command) override
    {
        command.add_option("GROUP", m_group, "email: the reminder e-mail settings")
            ->required()
            ->check(CLI::IsMember({"email"}));
        command.add_option("--set", m_assignments, "KEY=VALUE, repeatable (keys as printed)");
    }

    int Run(CliRun& run) override
    {
        // The current file is read first, so keys not named in any --set keep their stored values
        // when the file is written.
        TEmailingSetting settings(run.context->EmailSettingsFile());
        settings.ReadSettings();
        // The first malformed or rejected assignment ends the command with the usage status before
        // anything is written, so the file is left unchanged.
        for (const std::string& assignment : m_assignments) {
            // The split is at the first '=', so the value itself may contain '=' characters.
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos) {
                run.err << "solvenda-cli " << Name() << ": --set " << assignment << ": expected KEY=VALUE\n";
                return kExitUsage;
            }
            const std::string key = assignment.substr(0, equals);
            if (const auto error = settings.SetValue(key, UnescapeLines(assignment.substr(equals + 1)))) {
                run.err << "solvenda-cli " << Name() << ": " << *error << '\n';
                return kExitUsage;
            }
        }
        // The file is written only when something was set; a plain show never touches it. A write
        // failure exits with the failed status.
        if (!m_assignments.empty()) {
            try {
                settings.WriteSettings();
            } catch (const PlatformError& error) {
                run.err << "solvenda-cli " << Name() << ": " << error.what() << '\n';
                return kExitFailed;
            }
        }
        // The keys are printed after the write, so the output shows the values just stored; a key
        // without a value prints as KEY=.
        for (const std::string_view key : TEmailingSetting::KeyNames()) {
            std::string value = settings.ValueOf(key).value_or("");
            // Only a non-empty password is masked, so an empty one still shows as empty.
            if (key == "SMTPUserPwd" && !value.empty()) {
                value = "********";
            }
            run.out << key << '=' << EscapeLines(value) << '\n';
        }
        return kExitOk;
    }

private:
    std::string m_group;
    std::vector<std::string> m_assignments;
};

} // namespace

std::unique_ptr<CliCommand> MakeSettingsCommand()
{
    return std::make_unique<SettingsCommand>();
}

} // namespace solvenda
