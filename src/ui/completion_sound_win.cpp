/*
 * Plays the chime through WaveSound, which holds the resource's bytes from the first play on.
 */
#include "ui/completion_sound.h"

#include "platform/wave_sound.h"

#include <QFile>

namespace skysail {

struct CompletionSound::Player
{
    explicit Player(const QByteArray& wave)
        : sound(wave.toStdString())
    { }
    WaveSound sound;
};

CompletionSound::CompletionSound() = default;
CompletionSound::~CompletionSound() = default;

void CompletionSound::Play()
{
    // Only the first call tries the resource; if it cannot be opened, m_player stays empty and no
    // later call plays anything.
    if (!m_checked) {
        m_checked = true;
        QFile wave(QStringLiteral(":/chime.wav"));
        if (!wave.open(QIODevice::ReadOnly))
            return;
        m_player = std::make_unique<Player>(wave.readAll());
    }
    if (m_player)
        m_player->sound.Play();
}

} // namespace skysail
