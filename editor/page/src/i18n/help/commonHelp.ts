// Help for the 28 voice-common parameters, by parameter id.
import { entry, type HelpEntry } from './entry';

export const COMMON_HELP_BY_ID: Record<string, HelpEntry> = {
  algorithm: entry('ALG — Algorithm (operator routing)', [
    'Chooses how the four operators are wired together: which ones modulate which, and which ones reach the output.',
    'Operators that reach the output are **carriers**; the others are **modulators** and shape the carriers\' tone.',
  ], 'ALG — アルゴリズム (オペレータの結線)', [
    '4 つのオペレータの結線を選びます: どのオペレータがどれを変調し、どれが出力に届くか。',
    '出力に届くオペレータが**キャリア**、それ以外は**モジュレータ**で、キャリアの音色を形作ります。',
  ]),
  feedback: entry('FBL — Feedback', [
    'Feeds operator 4 back into itself, 0 (none) to 7 (most). Low values add brightness like a sawtooth; the highest ones turn the tone into noise.',
  ], 'FBL — フィードバック', [
    'オペレータ 4 の出力を自分自身に戻します (0 でなし、7 で最大)。小さい値ではノコギリ波のような明るさが加わり、最大付近ではノイズに近づきます。',
  ]),
  lfo_wave: entry('LFW — LFO wave', [
    'The shape of the LFO, the slow oscillator that gives vibrato (pitch) and tremolo or wah (amplitude).',
  ], 'LFW — LFO 波形', [
    'ビブラート (音程) やトレモロ・ワウ (振幅) を作る低周波オシレータ (LFO) の波形です。',
  ], [
    ['Saw Up', 'Rises steadily, then drops at once.', '一定の速さで上がり、一気に下がります。', 'Saw Up'],
    ['Square', 'Jumps between two values: a trill.', '2 つの値の間を跳びます: トリル。', 'Square'],
    ['Triangle', 'Rises and falls evenly: the usual vibrato.', '均等に上下します: 一般的なビブラート。', 'Triangle'],
    ['S/Hold', 'A new random value at every step (sample and hold).', '周期ごとにランダムな値 (サンプル&ホールド)。', 'S/Hold'],
  ]),
  lfo_sync: entry('SY — LFO sync', [
    'On: the LFO starts again from the beginning of its wave at every new key, so every note gets the same modulation. Off: it runs freely.',
  ], 'SY — LFO シンク', [
    'オン: 鍵を押すたびに LFO が波形の最初から始まり、どの音も同じ変調になります。オフ: LFO は自由に動き続けます。',
  ]),
  lfo_speed: entry('LFS — LFO speed', [
    'How fast the LFO runs, 0 (slowest, one cycle takes many seconds) to 99 (fastest, a fast flutter).',
  ], 'LFS — LFO スピード', [
    'LFO の速さです。0 が最も遅く (1 周期に何秒もかかる)、99 が最も速くなります (速い震え)。',
  ]),
  lfo_delay: entry('LFD — LFO delay', [
    'How long after a key the LFO\'s depth takes to fade in, 0 (at once) to 99 (longest). A delayed vibrato sounds like a singer\'s or a violinist\'s.',
  ], 'LFD — LFO ディレイ', [
    '鍵を押してから LFO の深さが立ち上がるまでの時間です (0 ですぐ、99 で最長)。遅れてかかるビブラートは歌手やバイオリンのように聞こえます。',
  ]),
  lfo_pitch_mod_depth: entry('PMD — LFO pitch modulation depth', [
    'How much the LFO changes the pitch all the time, 0 to 99. The result is scaled by the pitch sensitivity (PMS).',
  ], 'PMD — LFO ピッチモジュレーションの深さ', [
    'LFO が常に音程をどれだけ変えるかです (0〜99)。実際の量はピッチ感度 (PMS) で決まる倍率がかかります。',
  ]),
  pitch_mod_sensitivity: entry('PMS — Pitch modulation sensitivity', [
    'How strongly this voice reacts to pitch modulation from the LFO, 0 (not at all) to 7 (most): it scales PMD and the wheels\' and controllers\' pitch ranges.',
  ], 'PMS — ピッチモジュレーション感度', [
    'このボイスが LFO によるピッチ変調にどれだけ反応するかです (0 で反応なし、7 で最大)。PMD やホイール・コントローラのピッチ幅に倍率をかけます。',
  ]),
  lfo_amp_mod_depth: entry('AMD — LFO amplitude modulation depth', [
    'How much the LFO changes the level of the operators whose AME is on, 0 to 99, scaled by the amplitude sensitivity (AMS).',
  ], 'AMD — LFO アンプモジュレーションの深さ', [
    'AME がオンのオペレータのレベルを LFO が常にどれだけ変えるかです (0〜99)。振幅感度 (AMS) の倍率がかかります。',
  ]),
  amp_mod_sensitivity: entry('AMS — Amplitude modulation sensitivity', [
    'How strongly the operators with AME on react to amplitude modulation, 0 (not at all) to 3 (most).',
  ], 'AMS — アンプモジュレーション感度', [
    'AME がオンのオペレータが振幅変調にどれだけ反応するかです (0 で反応なし、3 で最大)。',
  ]),
  mod_wheel_pitch: entry('MW PITCH — Mod wheel pitch range', [
    'How much vibrato the modulation wheel adds at its top, 0 to 99, on top of PMD.',
  ], 'MW PITCH — モジュレーションホイールのピッチ幅', [
    'モジュレーションホイールを最大にしたときに PMD に加わるビブラートの量です (0〜99)。',
  ]),
  mod_wheel_amplitude: entry('MW AMPLI — Mod wheel amplitude range', [
    'How much tremolo or wah the modulation wheel adds at its top, 0 to 99, on top of AMD.',
  ], 'MW AMPLI — モジュレーションホイールの振幅幅', [
    'モジュレーションホイールを最大にしたときに AMD に加わるトレモロやワウの量です (0〜99)。',
  ]),
  foot_pitch: entry('FC PITCH — Foot controller pitch range', [
    'How much vibrato the foot controller (CC 4) adds when fully down, 0 to 99.',
  ], 'FC PITCH — フットコントローラのピッチ幅', [
    'フットコントローラ (CC 4) を踏み切ったときに加わるビブラートの量です (0〜99)。',
  ]),
  foot_amplitude: entry('FC AMPLI — Foot controller amplitude range', [
    'How much amplitude modulation the foot controller (CC 4) adds when fully down, 0 to 99.',
  ], 'FC AMPLI — フットコントローラの振幅幅', [
    'フットコントローラ (CC 4) を踏み切ったときに加わる振幅変調の量です (0〜99)。',
  ]),
  breath_pitch: entry('BC PITCH — Breath controller pitch range', [
    'How much vibrato the breath controller (CC 2) adds at full breath, 0 to 99.',
  ], 'BC PITCH — ブレスコントローラのピッチ幅', [
    'ブレスコントローラ (CC 2) を最大に吹いたときに加わるビブラートの量です (0〜99)。',
  ]),
  breath_amplitude: entry('BC AMPLI — Breath controller amplitude range', [
    'How much amplitude modulation the breath controller (CC 2) adds at full breath, 0 to 99.',
  ], 'BC AMPLI — ブレスコントローラの振幅幅', [
    'ブレスコントローラ (CC 2) を最大に吹いたときに加わる振幅変調の量です (0〜99)。',
  ]),
  breath_pitch_bias: entry('BC P BIAS — Breath controller pitch bias', [
    'Bends the pitch with the breath controller: `50` does nothing, lower values bend down and higher values bend up as you blow.',
  ], 'BC P BIAS — ブレスコントローラのピッチバイアス', [
    'ブレスコントローラで音程を曲げます。`50` で変化なし、それより小さいと吹くほど下がり、大きいと吹くほど上がります。',
  ]),
  breath_eg_bias: entry('BC E BIAS — Breath controller EG bias', [
    'How far the operators with EG bias sensitivity (EBS) are turned down without breath, 0 to 99. Blowing then brings them back: a wind player\'s swell.',
  ], 'BC E BIAS — ブレスコントローラの EG バイアス', [
    '息を吹いていないときに、EG バイアス感度 (EBS) を持つオペレータをどれだけ下げておくかです (0〜99)。吹くとレベルが戻り、管楽器のような抑揚になります。',
  ]),
  poly_mono: entry('MO — Poly/Mono', [
    '**Poly** plays chords. **Mono** plays one note at a time: a new key takes over from the one held, which also lets portamento glide between them.',
  ], 'MO — ポリ/モノ', [
    '**Poly** は和音を演奏できます。**Mono** は一度に 1 音だけで、新しい鍵が押さえている音を引き継ぎます。ポルタメントで音の間を滑らせることもできます。',
  ]),
  portamento_mode: entry('PM — Portamento mode', [
    '**Full Time**: every note glides from the previous one. **Fingered** (Mono only): only notes played legato, while another key is still held, glide.',
  ], 'PM — ポルタメントモード', [
    '**Full Time**: すべての音が前の音から滑ります。**Fingered** (Mono のみ): 前の鍵を押さえたまま次を弾いた (レガート) ときだけ滑ります。',
  ]),
  portamento_time: entry('PORT — Portamento time', [
    'How long the glide from one note to the next takes, 0 (no portamento) to 99 (slowest).',
  ], 'PORT — ポルタメントタイム', [
    '音から音へ滑る時間です (0 でポルタメントなし、99 で最も遅い)。',
  ]),
  portamento_foot_switch: entry('PO — Portamento foot switch', [
    'On: the portamento foot switch (CC 65) turns portamento on and off while you play.',
  ], 'PO — ポルタメントフットスイッチ', [
    'オン: ポルタメントのフットスイッチ (CC 65) で演奏中にポルタメントをオン・オフできます。',
  ]),
  sustain: entry('SU — Sustain foot switch', [
    'On: the sustain pedal (CC 64) holds the notes after the keys are released. Off: the pedal is ignored by this voice.',
  ], 'SU — サステインフットスイッチ', [
    'オン: サステインペダル (CC 64) で、鍵を離した後も音を保ちます。オフ: このボイスはペダルを無視します。',
  ]),
  pitch_bend_range: entry('PBR — Pitch bend range', [
    'How far the pitch bend wheel bends at its ends, 0 to 12 semitones up and down.',
  ], 'PBR — ピッチベンドレンジ', [
    'ピッチベンドホイールを端まで動かしたときに曲がる幅です (上下 0〜12 半音)。',
  ]),
  transpose: entry('TRPS — Transpose', [
    'Moves the whole voice up or down by up to two octaves (-24 … +24 semitones); 0 keeps middle C where it is.',
  ], 'TRPS — トランスポーズ', [
    'ボイス全体を最大 2 オクターブ上下に移調します (-24 … +24 半音)。0 で中央の C はそのままです。',
  ]),
  reverb_rate: entry('REV — Reverb rate', [
    'After a key is released, lets the end of the release die away at a slower rate of its own, 1 to 7, like a short reverb tail (Off: the release alone).',
    'This is part of the envelopes, not an effect; for a room sound use the Reverb of the effect chain.',
  ], 'REV — リバーブレート', [
    '鍵を離した後、リリースの終わりをそれ自身の遅い速さ (1〜7) で減衰させ、短い残響のように聞かせます (Off ではリリースのみ)。',
    'これはエンベロープの機能で、エフェクトではありません。部屋の響きにはエフェクトチェーンの Reverb を使います。',
  ]),
  chorus: entry('CH — Chorus switch', [
    'The voice\'s chorus switch, kept with the voice and sent to the unit with it. For a chorus sound in Tarnwick, add a chorus to the effect chain.',
  ], 'CH — コーラススイッチ', [
    'ボイスのコーラススイッチで、ボイスと一緒に保存され、実機にも送られます。Tarnwick でコーラスの音を得るには、エフェクトチェーンにコーラスを入れてください。',
  ]),
  foot_volume: entry('FC VOL — Foot controller volume', [
    'How far the foot controller (CC 4) turns the voice down when the pedal is up, 0 (the pedal does not change the volume) to 99 (from silence to full).',
  ], 'FC VOL — フットコントローラのボリューム', [
    'ペダルを戻したときにフットコントローラ (CC 4) がボイスの音量をどれだけ下げるかです (0 でペダルは音量に影響せず、99 で無音から最大まで)。',
  ]),
};
