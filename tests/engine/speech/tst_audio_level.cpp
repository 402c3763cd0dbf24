/*
 * Checks that a block's mean square, taken in decibels, becomes a meter level: 0 up to -50 dB, 1
 * from -15 dB, and a straight line between. Fixed blocks pin the ends and the middle of that
 * scale, and a sweep of sines covers the slope. The other tests cover interleaved channels,
 * missing samples and NaN, where the meter must still get a usable number.
 */
#include "AudioLevel.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The level meter's loudness of a block.
class AudioLevelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void level_data()
    {
        QTest::addColumn<QList<float>>("samples");
        QTest::addColumn<int>("stride");
        QTest::addColumn<double>("expected");
        QTest::newRow("silence") << QList<float>(1024, 0.0f) << 1 << 0.0;
        QList<float> square;
        for (int i = 0; i < 1024; ++i)
            square << (i % 2 ? 1.0f : -1.0f);
        QTest::newRow("full-scale square") << square << 1 << 1.0;
        // 10^-3.25 is the mean square at -32.5 dB, and its root is the constant sample that has
        // it. The level is (-32.5 + 50) / 35 = 0.5, the middle of the scale.
        const float halfway = float(std::sqrt(std::pow(10.0, -3.25)));
        QTest::newRow("-32.5 dB") << QList<float>(4096, halfway) << 1 << 0.5;
        const float quiet = float(std::sqrt(std::pow(10.0, -5.0)));
        QTest::newRow("-50 dB") << QList<float>(512, quiet) << 1 << 0.0;
        const float loud = float(std::sqrt(std::pow(10.0, -1.5)));
        QTest::newRow("-15 dB") << QList<float>(512, loud) << 1 << 1.0;
        QTest::newRow("no frames") << QList<float>() << 1 << 0.0;
        QList<float> stereo;
        // 2048 interleaved values with a stride of 2 make 1024 frames. Counting the second channel
        // would lift the level from 0 to 1.
        for (int i = 0; i < 1024; ++i)
            stereo << 0.0f << 1.0f; // only the second channel is loud
        QTest::newRow("first channel only") << stereo << 2 << 0.0;
    }

    void level()
    {
        QFETCH(QList<float>, samples);
        QFETCH(int, stride);
        QFETCH(double, expected);
        const double value = AudioLevel::level(samples.isEmpty() ? nullptr : samples.constData(),
                                               samples.size() / stride, stride);
        QVERIFY2(std::abs(value - expected) < 1e-4, qPrintable(QString::number(value)));
    }

    // A null pointer with a frame count that is not zero, unlike the "no frames" row, where both
    // are empty.
    void levelWithoutSamples() { QCOMPARE(AudioLevel::level(nullptr, 1024), 0.0); }

    // From -50 dB to -15 dB the level climbs evenly from 0 to 1; beyond, it stays put. A sine
    // of amplitude A has a mean square of A²/2, so its loudness is known without the code's
    // own formula.
    void sweepOfSineLoudness()
    {
        // One second at 16000 samples a second holds 440 whole periods, so the mean square is A²/2
        // with no part of a wave left over.
        constexpr int frames = 16000;
        double previous = -1;
        for (double decibels = -70; decibels <= 0; decibels += 2.5) {
            // A²/2 = 10^(dB/10) solved for A: -20 dB gives about 0.141 and an expected level of 30
            // / 35, about 0.857. At 0 dB, A is about 1.41, beyond full scale, and the level must
            // still stop at 1.
            const double amplitude = std::sqrt(2.0 * std::pow(10.0, decibels / 10.0));
            QList<float> sine;
            for (int i = 0; i < frames; ++i)
                sine << float(amplitude * std::sin(2 * M_PI * 440.0 * i / 16000.0));
            const double value = AudioLevel::level(sine.constData(), frames);
            const double expected = std::clamp((decibels + 50.0) / 35.0, 0.0, 1.0);
            QVERIFY2(std::abs(value - expected) < 2e-3,
                     qPrintable(QStringLiteral("%1 dB gave %2").arg(decibels).arg(value)));
            QVERIFY(value >= previous);
            previous = value;
        }
    }

    // Only the first channel counts, however many there are and whatever the others hold.
    void firstChannelOfManyIsTheMonoLevel_data()
    {
        QTest::addColumn<int>("channels");
        for (int channels : {1, 2, 3, 6})
            QTest::addRow("%d channels", channels) << channels;
    }
    void firstChannelOfManyIsTheMonoLevel()
    {
        QFETCH(int, channels);
        constexpr int frames = 2048;
        QList<float> mono;
        QList<float> interleaved;
        for (int i = 0; i < frames; ++i) {
            // Amplitude 0.05 is about -29 dB, a level near 0.6. That is inside the slope, so
            // anything leaking in from the loud other channels would change it.
            const float s = 0.05f * float(std::sin(2 * M_PI * 300.0 * i / 16000.0));
            mono << s;
            interleaved << s;
            for (int c = 1; c < channels; ++c)
                interleaved << (i % 2 ? 0.9f : -0.9f);
        }
        QCOMPARE(AudioLevel::level(interleaved.constData(), frames, channels),
                 AudioLevel::level(mono.constData(), frames));
    }

    // A broken sample must not make the meter show NaN.
    void notANumberGivesSilence()
    {
        QList<float> samples(1024, 0.5f);
        // One NaN turns the whole sum into NaN. The other samples alone, at about -6 dB, would
        // give 1, so the 0 comes from the broken one.
        samples[100] = std::numeric_limits<float>::quiet_NaN();
        QCOMPARE(AudioLevel::level(samples.constData(), samples.size()), 0.0);
    }
};

QTEST_GUILESS_MAIN(AudioLevelTest)
#include "tst_audio_level.moc"
