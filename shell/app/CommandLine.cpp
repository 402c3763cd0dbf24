/*
 * Turns the argument list into one Parsed result and builds the usage text. parse() first puts the
 * whole list to the caller's headless predicates, and only when none matches does it walk the
 * arguments from left to right. On that walk help, version, toggle and errors end it at once,
 * while window flags and Qt options are noted and passed over. Reaching the end leaves the action
 * at Desktop. Nothing is kept between calls.
 */
#include "CommandLine.h"

#include "InstanceCommand.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace CommandLine {

namespace {

// The options every Qt GUI program takes, with whether a value follows. Qt reads them with one
// dash or two.
struct QtOption {
    const char* name;
    // True makes parse() consume the following argument as well, unless the value came after an
    // equals sign. A wrong entry would swallow an unrelated option or report the value as unknown.
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"display", true},       {"geometry", true},
    {"title", true},         {"name", true},
    {"style", true},         {"stylesheet", true},
    {"session", true},       {"qwindowgeometry", true},
    {"qwindowtitle", true},  {"qwindowicon", true},
    {"reverse", false},      {"widgetcount", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"qmljsdebugger", false},
};

// Strips one or two dashes and anything from the first equals sign, so "--platform=xcb" is looked
// up as "platform". A word without a dash is never a Qt option.
const QtOption* qtOption(const QString& argument)
{
    QString name = argument;
    if (name.startsWith(QStringLiteral("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return nullptr;
    // "-qmljsdebugger=port:1234" and "-style=fusion" carry their value.
    name = name.section(QLatin1Char('='), 0, 0);
    // Whole names are compared, so "platformtheme" does not match the shorter "platform".
    for (const QtOption& option : qtOptions)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

} // namespace

// The order of arguments matters: "--toggle --bogus" yields Toggle because the rest is not read,
// while "--bogus --toggle" yields UsageError.
Parsed parse(const QStringList& arguments, const HeadlessCommands& headless)
{
    Parsed parsed;
    // Each rewrites a text of its own; which one the report is about would be a guess.
    const auto asks = [&arguments](const std::function<bool(const QStringList&)>& predicate) {
        // Calling an empty std::function throws, and the default HeadlessCommands holds one, so an
        // unset predicate counts as not asked for.
        return predicate && predicate(arguments);
    };
    // Must come before the general check below, which would return FileCommand as soon as one
    // predicate matched.
    if (asks(headless.textRequested) && arguments.contains(QStringLiteral("--transcribe-file"))) {
        parsed.action = Action::UsageError;
        parsed.problem =
            QStringLiteral("--rewrite-text와 --transcribe-file은 함께 쓸 수 없습니다.");
        return parsed;
    }
    if (std::any_of(headless.requested.begin(), headless.requested.end(), asks)) {
        parsed.action = Action::FileCommand;
        return parsed;
    }
    // Remembered until the walk ends, since a later help, version, toggle or error makes the
    // notice pointless.
    bool fileWithoutReport = false;
    // Starts at 1 because the first entry is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            parsed.action = Action::Help;
            return parsed;
        }
        if (argument == QStringLiteral("--version")) {
            parsed.action = Action::Version;
            return parsed;
        }
        if (argument == InstanceCommands::option(InstanceCommand::Toggle)) {
            parsed.action = Action::Toggle;
            return parsed;
        }
        if (argument == InstanceCommands::option(InstanceCommand::ShowPanel)) {
            parsed.showPanel = true;
            continue;
        }
        if (argument == InstanceCommands::option(InstanceCommand::ShowSettings)) {
            parsed.showSettings = true;
            continue;
        }
        // The file command's flags, given without their partner: the desktop program starts
        // (the values are skipped, whatever they look like).
        if (argument == QStringLiteral("--transcribe-file") ||
            argument == QStringLiteral("--result") || argument == QStringLiteral("--entry")) {
            fileWithoutReport |= argument == QStringLiteral("--transcribe-file");
            // Steps over the value, so "--entry --help" does not show the help. As the last
            // argument it merely moves the index past the end, which stops the loop.
            ++i;
            continue;
        }
        if (argument == QStringLiteral("--rewrite-text")) {
            // Only the last argument gets here: anything after it would have been its text.
            parsed.action = Action::UsageError;
            parsed.problem = QStringLiteral("--rewrite-text 다음에 바꿀 글을 주어야 합니다.");
            return parsed;
        }
        // Switches of the headless commands, given without one: nothing to switch.
        if (argument == QStringLiteral("--no-spoken-punctuation") ||
            argument == QStringLiteral("--no-digits"))
            continue;
        if (const QtOption* option = qtOption(argument)) {
            QString value;
            // Everything after the first equals sign is the value, later ones included:
            // "-title=a=b" gives "a=b". Otherwise the index advances only for options that take a
            // value, and a missing one leaves the value empty.
            if (argument.contains(QLatin1Char('=')))
                value = argument.section(QLatin1Char('='), 1);
            else if (option->takesValue && ++i < arguments.size())
                value = arguments.at(i);
            // Only these two values are kept; the others are read just so that they are not
            // reported as unknown. When an option is repeated, the last one wins.
            const QString name = QString::fromLatin1(option->name);
            if (name == QStringLiteral("platform"))
                parsed.platform = value;
            else if (name == QStringLiteral("display"))
                parsed.display = value;
            continue;
        }
        // Plain words end up here too, such as a file name given without an option.
        parsed.action = Action::UsageError;
        parsed.problem = QStringLiteral("알 수 없는 옵션입니다: %1").arg(argument);
        return parsed;
    }
    if (fileWithoutReport)
        parsed.notices << QStringLiteral("wordlark: --transcribe-file로 파일을 받아쓰려면 보고서를 "
                                         "쓸 --result도 주어야 합니다. 데스크톱 프로그램을 "
                                         "시작합니다.");
    return parsed;
}

QString usage(const QString& program)
{
    // An empty program or a path ending in a slash has no file name, hence the fallback;
    // "/usr/bin/wordlark" is shown as "wordlark".
    const QString name = QFileInfo(program).fileName().isEmpty() ? QStringLiteral("wordlark")
                                                                 : QFileInfo(program).fileName();
    // One arg() call fills every %1, so the text must hold no other numbered place marker.
    return QStringLiteral(
               "사용법:\n"
               "  %1 [--show-panel] [--show-settings]\n"
               "      트레이에서 실행되는 받아쓰기 프로그램을 시작합니다. 이미 실행 중이면 그 "
               "프로그램을 대신합니다.\n"
               "      --show-panel     받아쓰기 창을 보여 줍니다 (실행 중인 프로그램에서)\n"
               "      --show-settings  설정 창을 엽니다 (실행 중인 프로그램에서)\n"
               "  %1 --toggle\n"
               "      실행 중인 Wordlark에서 받아쓰기를 시작하거나 끝냅니다. 데스크톱의 "
               "키보드 설정에서\n"
               "      이 명령을 단축키에 지정할 수 있습니다 (Wayland 데스크톱 등).\n"
               "  %1 --transcribe-file 오디오파일 --result 보고서.json [--entry 말=글 ...]\n"
               "      화면이나 마이크 없이 오디오 파일을 받아쓰고 결과를 JSON 보고서로 "
               "씁니다.\n"
               "      --entry 말=글    단어 사전 항목 (여러 번 줄 수 있습니다)\n"
               "      --no-spoken-punctuation  \"마침표\", \"쉼표\"처럼 말한 문장 부호를 "
               "그대로 둡니다\n"
               "      --no-digits      말한 숫자를 아라비아 숫자로 바꾸지 않습니다\n"
               "  %1 --rewrite-text 글 [--result 보고서.json] [--entry 말=글 ...]\n"
               "      받아쓴 글이 거치는 단계(숫자, 단어 사전, 문장 부호)를 주어진 글에 "
               "적용하고 같은\n"
               "      JSON 보고서를 씁니다 (--result가 없으면 표준 출력에). 위의 --no-... "
               "옵션도 받습니다.\n"
               "  %1 --install-models [모델 ...] [--from 압축파일] [--dest 폴더]\n"
               "      한국어 음성 인식 모델을 내려받아 확인한 뒤 설치합니다 (모델을 주지 않으면 "
               "모두).\n"
               "      --from 압축파일  내려받아 둔 모델 압축 파일에서 설치합니다\n"
               "      --dest 폴더      모델 하나를 이 폴더에 설치합니다\n"
               "  %1 --help | --version\n"
               "      이 도움말이나 버전을 보여 줍니다.\n"
               "\n"
               "단축키(기본 F5)를 누르고 한국어로 말한 다음 다시 누르면 받아쓰기가 끝납니다.\n")
        .arg(name);
}

} // namespace CommandLine
