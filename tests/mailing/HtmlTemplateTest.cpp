/*
 * Checks the HTML template helpers and the mail composer by direct calls on fixed inputs: cutting
 * a section out between markers, loading a template file into columns, header, footer and
 * summation, tag replacement, escaping, HTML-to-text conversion, and the MIME text ComposeMessage
 * builds from a MailMessage. Table-driven cases run under SCOPED_TRACE so that a failure names its
 * input. The loading test also reads the shipped _attach.dat from SOLVENDA_PRINT_FORMS_DIR, so it
 * depends on that file's contents.
 */
#include "mailing/HtmlTemplate.h"

#include <gtest/gtest.h>

#include "host/TempFolder.h"
#include "mailing/SmtpMessage.h"
#include "platform/Encoding.h"
#include "platform/Files.h"

namespace solvenda {
namespace {

// A marker counts only on a line that holds exactly "{%header%}", with the same letter case and no
// trailing blank. The section runs from the first such line to the last, so inner markers stay in
// it. Its lines are joined with CRLF whatever breaks the input used, and the break before the
// closing marker is dropped. One marker only, or none, gives an empty section.
TEST(HtmlTemplate, Sections)
{
    struct Case
    {
        const char* text;
        const char* header;
    };
    const Case cases[] = {
        {"{%header%}\r\n<b>a</b>\r\nb\r\n{%header%}\r\n", "<b>a</b>\r\nb"},
        {"{%header%}\na\n", ""},                                              // one marker only
        {"{%header%}\n{%header%}\n", ""},                                     // adjacent markers
        {"{%header%}\na\n{%header%}\nb\n{%header%}", "a\r\n{%header%}\r\nb"}, // first to last
        {"{%header%} \na\n{%header%} \n", ""},                                // trailing blank: no marker
        {"{%Header%}\na\n{%Header%}\n", ""},                                  // other letter case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TemplateSection(c.text, "header"), c.header);
    }
}

TEST(HtmlTemplate, LoadsColumnsAndReportsMissingFiles)
{
    TempFolder folder;
    // The file is never created before the first load, so the not-found branch and its exact Czech
    // message can be checked.
    const std::string path = (folder.Path() / "t.dat").string();
    THtmlTemplate missing(path);
    EXPECT_FALSE(missing.LoadTemplate());
    EXPECT_EQ(missing.ErrorText, "Soubor \"" + path + "\" nebyl nalezen.");

    // A template with only a footer section still loads: Columns then holds one record with an
    // empty first field rather than zero records.
    WriteFileAtomic(path, "{%footer%}\r\nx\r\n{%footer%}\r\n");
    THtmlTemplate noTableDef(path);
    ASSERT_TRUE(noTableDef.LoadTemplate());
    ASSERT_EQ(noTableDef.Columns.RecordCount(), 1);
    EXPECT_EQ(noTableDef.Columns.StringAt(0, 0), "");
    EXPECT_EQ(noTableDef.Footer, "x");

    // The expected counts, labels and tags come from the shipped attachment template, so editing
    // that file means updating these expectations.
    THtmlTemplate shipped(std::string(SOLVENDA_PRINT_FORMS_DIR) + "/_attach.dat");
    ASSERT_TRUE(shipped.LoadTemplate());
    ASSERT_EQ(shipped.Columns.RecordCount(), 7);
    EXPECT_EQ(shipped.Columns.StringAt(3, 2), "Dnů po splatnosti");
    EXPECT_EQ(shipped.Columns.IntegerAt(5, 1), 2);
    EXPECT_NE(shipped.Header.find("<#AgendaNazev>"), std::string::npos);
    EXPECT_NE(shipped.Footer.find("<#Summation>"), std::string::npos);
    // The summation fragment is compared through HtmlToText so that changes to its markup alone do
    // not break the test.
    EXPECT_EQ(HtmlToText(shipped.Summation), "Celkem zbývá uhradit: <#ZbyvaUhr> <#Mena>");
}

TEST(HtmlTemplate, TagsAndEscaping)
{
    // The lookup knows only "AgendaNazev" and reports every other name as unknown.
    const auto value = [](std::string_view name, std::string& out) {
        if (name == "AgendaNazev") {
            out = "A&B";
            return true;
        }
        return false;
    };
    // Tag names are matched with exact case, so "<#Agendanazev>" counts as unknown. Unknown tags
    // are replaced by nothing, an unterminated "<#open" is left as it is, and the value goes in
    // unescaped ("A&B").
    EXPECT_EQ(ReplaceTags("<p><#AgendaNazev>|<#Agendanazev>|<#X>|<#open", value), "<p>A&B|||<#open");
    EXPECT_EQ(HtmlEscape("Firma <a> & \"syn\""), "Firma &lt;a&gt; &amp; &quot;syn&quot;");
}

TEST(HtmlToText, DropsMarkupAndBreaksBlocks)
{
    struct Case
    {
        const char* html;
        const char* text;
    };
    // The cases show how HtmlToText works: runs of spaces collapse to one, a block end or <br>
    // becomes CRLF, table cells in a row are joined by a space and rows by CRLF, entities are
    // decoded, and empty input gives empty output.
    const Case cases[] = {
        {"<p>Celkem: <b><#ZbyvaUhr></b>   <#Mena></p>", "Celkem: <#ZbyvaUhr> <#Mena>"},
        {"<div>a</div><div>b</div>", "a\r\nb"},
        {"a<br>b", "a\r\nb"},
        {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", "1 2\r\n3"},
        {"&amp; &lt;x&gt;", "& <x>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlToText(c.html), c.text);
    }
}

// Each header value carries an embedded CRLF followed by "Bcc:". The composed text must never
// start a new "Bcc:" line, must be 7-bit only even with Czech letters in it, and must encode a
// body line that starts with a dot so that the line no longer begins with a dot (=2E).
TEST(MailMessage, HeaderValuesStayOnTheirLine)
{
    MailMessage message;
    message.senderName = "Účtárna\r\nBcc: victim@example.cz";
    message.senderAddress = "info@firma.cz";
    message.to = {"a@b.cz\r\nBcc: x@y.cz"};
    message.subject = "Upomínka\r\nBcc: victim@example.cz";
    message.body = "Řádek\r\n.tečka\r\n";
    message.messageId = "1@firma.cz";
    message.mailer = "Solvenda";
    // The second argument is the MIME boundary, as the closing "--b--" in the next test shows.
    const std::string data = ComposeMessage(message, "b");
    EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos);
    for (const char c : data) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    }
    EXPECT_NE(data.find("\r\n=2Et"), std::string::npos);
}

TEST(MailMessage, AttachmentNamesOutsideAsciiFollowRfc2231)
{
    MailMessage message;
    message.senderAddress = "a@b.cz";
    // The attachment name holds a non-ASCII letter, so it has to appear as an RFC 2231 filename*
    // parameter with percent-encoded UTF-8.
    message.attachments = {{"přehled.html", "text/html; charset=windows-1250", "<p>x</p>"}};
    const std::string data = ComposeMessage(message, "b");
    EXPECT_NE(data.find("filename*=UTF-8''p%C5%99ehled.html"), std::string::npos) << data;
    EXPECT_NE(data.find("Content-Transfer-Encoding: base64\r\n"), std::string::npos);
    // The base64 body of the attachment must end in a CRLF directly before the closing boundary.
    EXPECT_NE(data.find("PHA+eDwvcD4=\r\n--b--\r\n"), std::string::npos) << data;
}

TEST(MailMessage, EncodingPieces)
{
    // "=" becomes =3D, a space just before a line break becomes =20, hard CRLF breaks stay, and
    // each byte of a UTF-8 letter becomes its own =XX.
    EXPECT_EQ(QuotedPrintable("a=b \r\nč"), "a=3Db=20\r\n=C4=8D");
    EXPECT_EQ(EncodeHeaderWord("plain"), "plain");
    // Pure ASCII stays as it is, while a non-ASCII word becomes a base64 UTF-8 encoded word.
    EXPECT_EQ(EncodeHeaderWord("č"), "=?UTF-8?B?xI0=?=");
    // A 200-character line must be split by soft breaks so that no CRLF-separated piece is longer
    // than 76 characters. The loop measures each piece, with the last piece running to the end of
    // the text.
    const std::string longLine(200, 'x');
    for (const std::string& line : {QuotedPrintable(longLine)}) {
        std::size_t start = 0;
        while (start < line.size()) {
            const std::size_t end = line.find("\r\n", start);
            EXPECT_LE((end == std::string::npos ? line.size() : end) - start, 76u);
            start = end == std::string::npos ? line.size() : end + 2;
        }
    }
}

} // namespace
} // namespace solvenda
