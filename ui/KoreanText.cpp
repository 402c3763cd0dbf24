/*
 * Gives views Korean particles as four calls, each passing the name unchanged to
 * KoreanParticle::attach() with a fixed particle kind; no state is kept here.
 */
#include "KoreanText.h"

#include "KoreanParticle.h"

using KoreanParticle::Particle;

QString KoreanText::withObject(const QString& name)
{
    return KoreanParticle::attach(name, Particle::Object);
}

QString KoreanText::withSubject(const QString& name)
{
    return KoreanParticle::attach(name, Particle::Subject);
}

QString KoreanText::withTopic(const QString& name)
{
    return KoreanParticle::attach(name, Particle::Topic);
}

QString KoreanText::withDirection(const QString& name)
{
    return KoreanParticle::attach(name, Particle::Direction);
}
