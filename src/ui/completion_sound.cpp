/*
 * Loads the chime from resources into a WaveSound on first play and plays it on each call; an
 * unreadable resource gives it empty data.
 */
#include "ui/completion_sound.h"

#include "platform/wave_sound.h"

#include <QFile>

namespace skysail {

CompletionSound::CompletionSound() = default;
CompletionSound::~CompletionSound() = default;

void CompletionSound::Play()
{
    if (!m_sound) {
        QFile wave(QStringLiteral(":/chime.wav"));
        m_sound = std::make_unique<WaveSound>(
            wave.open(QIODevice::ReadOnly) ? wave.readAll().toStdString() : std::string());
    }
    m_sound->Play();
}

} // namespace skysail
