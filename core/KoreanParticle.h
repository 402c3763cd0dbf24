#pragma once

#include <QString>

// Korean particles after a name the program inserts into a sentence (a shortcut, a file, a
// device). Which form follows depends on how the name's end is read aloud: "Ctrl+Alt+M" is read
// "… 엠" and takes 을, "F5" is read "에프 오" and takes 를.
namespace KoreanParticle {

enum class Particle {
    Object,    // 을 / 를
    Subject,   // 이 / 가
    Topic,     // 은 / 는
    Direction, // 으로 / 로 (로 also after ㄹ)
    With,      // 과 / 와
};

// How the reading of a name ends.
enum class Ending {
    Vowel,     // no final consonant: "F5" (오), "Space" (스페이스)
    Rieul,     // final ㄹ: "L" (엘), "1" (일), "Ctrl" (컨트롤)
    Consonant, // any other final consonant: "M" (엠), "3" (삼), "Tab" (탭)
};

// The ending of `name` as Koreans read it: Hangul by its last syllable's final consonant;
// numbers as Sino-Korean numerals ("10" 십, "2000" 이천); Latin letters by their Korean names
// ("M" 엠), key names and common words by their usual reading ("Enter" 엔터, "Home" 홈); a
// closing quote, or a parenthesis after the name, is passed over.
Ending ending(QStringView name);

// The particle's form after `name`.
QString particle(QStringView name, Particle particle);

// `name` followed directly by its particle: "Ctrl+Alt+M을", "F5를".
QString attach(const QString& name, Particle particle);

} // namespace KoreanParticle
