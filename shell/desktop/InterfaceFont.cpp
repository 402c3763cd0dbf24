/*
 * Picks the application font by asking fontconfig what a family name resolves to. A desktop font
 * whose family is really installed is returned as it is; for another name, the Korean match
 * replaces the family, provided that face has Hangul. Each failed lookup falls back to the
 * desktop's font.
 */
#include "InterfaceFont.h"

#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// fontconfig's best match for the family (and, if given, the language), as the desktop's own
// programs would get it.
Pattern match(const QString& family, const char* language)
{
    Pattern pattern(FcPatternCreate());
    if (!pattern)
        return {};
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name.constData()));
    if (language)
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases
    // and rules, the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

QStringList familiesOf(const FcPattern* pattern)
{
    QStringList families;
    FcChar8* value = nullptr;
    // A face can carry several family names, so the index runs until fontconfig has no more. The
    // strings belong to the pattern; fromUtf8 copies them.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch && value;
         ++i)
        families << QString::fromUtf8(reinterpret_cast<const char*>(value));
    return families;
}

bool hasHangul(const FcPattern* pattern)
{
    // Borrowed from the pattern, so it is not destroyed here.
    FcCharSet* chars = nullptr;
    // 가 and 한.
    return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &chars) == FcResultMatch &&
           FcCharSetHasChar(chars, 0xAC00) && FcCharSetHasChar(chars, 0xD55C);
}

} // namespace

namespace InterfaceFont {

QString koreanFamilyFor(const QString& family)
{
    const Pattern found = match(family, "ko");
    if (!found || !hasHangul(found.get()))
        return {};
    return familiesOf(found.get()).value(0);
}

bool isInstalledFamily(const QString& family)
{
    if (family.isEmpty())
        return false;
    const Pattern found = match(family, nullptr);
    if (!found)
        return false;
    // Every name the face goes by, the localised ones too ("나눔고딕").
    const QStringList names = familiesOf(found.get());
    // fontconfig offers a nearest face even for an unknown name, so a match alone proves nothing.
    // "Sans" may resolve to "DejaVu Sans", whose names do not include "Sans", and counts as not
    // installed.
    return names.contains(family, Qt::CaseInsensitive);
}

QFont chosen(const QFont& desktop)
{
    const QString family = desktop.family();
    if (isInstalledFamily(family))
        return desktop;
    const QString korean =
        koreanFamilyFor(family.isEmpty() ? QStringLiteral("sans-serif") : family);
    if (korean.isEmpty())
        return desktop;
    QFont font = desktop;
    font.setFamilies({korean});
    return font;
}

} // namespace InterfaceFont
