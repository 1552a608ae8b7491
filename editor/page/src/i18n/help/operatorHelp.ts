// Help for the 19 operator parameters, by parameter id; one entry serves all
// four operators.
import { entry, type HelpEntry } from './entry';

export const OPERATOR_HELP_BY_ID: Record<string, HelpEntry> = {
  operator_enable: entry('ON — Operator on/off', [
    'Switches the operator on or off. A switched-off operator is silent and modulates nothing, which makes it easy to hear what each operator adds.',
    'The setting is part of the voice, as on the TX81Z.',
  ], 'ON — オペレータのオン/オフ', [
    'オペレータをオンまたはオフにします。オフのオペレータは音を出さず、変調もしません。各オペレータの役割を聴き分けるのに便利です。',
    'TX81Z と同じく、この設定はボイスに保存されます。',
  ]),
  waveform: entry('OSW — Wave Form', [
    'Chooses one of the eight waveforms of the tone generator. **W1** is a pure sine; the others add harmonics of their own, even before any modulation.',
    'A bright wave on a modulator makes the modulation harsher; on a carrier it changes the basic colour of the sound.',
  ], 'OSW — 波形', [
    '音源の 8 種類の波形から 1 つを選びます。**W1** は純粋なサイン波で、それ以外は変調がなくても独自の倍音を含みます。',
    'モジュレータに倍音の多い波形を使うと変調が荒くなり、キャリアに使うと音の基本的な色が変わります。',
  ], [
    ['W1', 'Sine.', 'サイン波。'],
    ['W2', 'Sine with pointed peaks.', '頂点のとがったサイン波。'],
    ['W3', 'Half sine: the upper half only, then silence.', '半波サイン: 上半分のみで、後半は無音。'],
    ['W4', 'Pointed half sine.', '頂点のとがった半波サイン。'],
    ['W5', 'A full sine at double speed in the first half, then silence.', '前半に 2 倍速のサイン波 1 周期、後半は無音。'],
    ['W6', 'Pointed form of W5.', 'W5 の頂点をとがらせた形。'],
    ['W7', 'Two positive humps in the first half, then silence.', '前半に正の山が 2 つ、後半は無音。'],
    ['W8', 'Pointed form of W7.', 'W7 の頂点をとがらせた形。'],
  ]),
  fixed_frequency: entry('FIX — Fixed frequency', [
    'Off: the operator follows the keyboard, at the ratio set by Coarse and Fine. On: it plays one fixed frequency whatever key is played, set by Fixed Range, Coarse and Fine.',
    'Fixed operators are useful for drums, bells and noises whose pitch should not follow the keys.',
  ], 'FIX — 固定周波数', [
    'オフ: オペレータは鍵盤に従い、Coarse と Fine の比率で鳴ります。オン: どの鍵を弾いても、Fixed Range・Coarse・Fine で決まる一定の周波数で鳴ります。',
    'ドラム、ベル、ノイズなど、音程が鍵盤に従わない方がよい音に使います。',
  ]),
  fixed_frequency_range: entry('FIXRG — Fixed frequency range', [
    'The range of a fixed-frequency operator, from **255 Hz** to **32 kHz**. Coarse and Fine then choose the frequency within it.',
    'Only used while FIX is on.',
  ], 'FIXRG — 固定周波数の範囲', [
    '固定周波数オペレータの範囲を **255 Hz** から **32 kHz** まで選びます。その中の周波数は Coarse と Fine で決まります。',
    'FIX がオンのときだけ使われます。',
  ]),
  frequency: entry('F — Coarse frequency', [
    'The operator\'s frequency ratio to the played note, in 64 steps from `0.50` to `27.57` (the TX81Z\'s table; `1.00` is the note itself).',
    'Whole-number ratios on modulators give harmonic tones; other ratios give bell-like, inharmonic ones. With FIX on, Coarse sets the fixed frequency instead.',
  ], 'F — 周波数 (粗)', [
    '演奏した音に対するオペレータの周波数比を、`0.50` から `27.57` まで 64 段階で選びます (TX81Z の表。`1.00` が弾いた音そのもの)。',
    'モジュレータが整数比なら倍音的な音、それ以外の比率ならベルのような非整数倍音の音になります。FIX がオンのときは固定周波数を決めます。',
  ]),
  frequency_fine: entry('FINE — Fine frequency', [
    'Raises the ratio (or the fixed frequency) in 16 small steps between one Coarse value and the next.',
    'Use it for ratios between the table\'s values, or to detune a fixed operator.',
  ], 'FINE — 周波数 (微)', [
    '周波数比 (または固定周波数) を、Coarse の値と次の値の間で 16 段階に細かく上げます。',
    '表にない比率を作るときや、固定周波数オペレータをずらすときに使います。',
  ]),
  detune: entry('DET — Detune', [
    'Shifts the operator a few cents up or down, in seven steps from -3 to +3 (0 = no shift).',
    'Detuning a carrier against another one gives a slow **beating**, as two slightly apart strings do.',
  ], 'DET — デチューン', [
    'オペレータの音程を数セントだけ上下にずらします。-3 から +3 までの 7 段階です (0 = ずらさない)。',
    'キャリア同士を少しずらすと、わずかに音程の違う 2 本の弦のようなゆっくりした**うなり**が生まれます。',
  ]),
  output_level: entry('OUT — Output level', [
    'The operator\'s level, 0 to 99. On a **carrier** it is the loudness of that part of the sound; on a **modulator** it is the amount of modulation, so the brightness.',
  ], 'OUT — 出力レベル', [
    'オペレータのレベル (0〜99) です。**キャリア**では音量、**モジュレータ**では変調の量、つまり音の明るさになります。',
  ]),
  key_velocity_sensitivity: entry('KVS — Key velocity sensitivity', [
    'How much the key velocity changes the operator\'s level, 0 (none) to 7 (most).',
    'On a modulator, velocity then changes the brightness: played harder, the sound gets brighter.',
  ], 'KVS — ベロシティ感度', [
    '鍵盤のベロシティがオペレータのレベルをどれだけ変えるかを 0 (なし) から 7 (最大) で決めます。',
    'モジュレータに設定すると、強く弾くほど音が明るくなります。',
  ]),
  attack_rate: entry('AR — Attack rate', [
    'How fast the envelope rises from silence to full level after a key is pressed, 0 to 31 (31 = fastest, 0 = never).',
  ], 'AR — アタックレート', [
    '鍵を押してから、エンベロープが無音から最大レベルまで上がる速さです (0〜31、31 が最速、0 では上がりません)。',
  ]),
  decay1_rate: entry('D1R — Decay 1 rate', [
    'How fast the envelope falls from full level to the Decay 1 level (D1L), 0 to 31 (0 = it stays at full level).',
  ], 'D1R — ディケイ 1 レート', [
    'エンベロープが最大レベルからディケイ 1 レベル (D1L) まで下がる速さです (0〜31、0 では最大レベルのまま)。',
  ]),
  decay1_level: entry('D1L — Decay 1 level', [
    'The level where Decay 1 gives way to Decay 2, 0 to 15 (15 = full level, so there is no Decay 1).',
  ], 'D1L — ディケイ 1 レベル', [
    'ディケイ 1 からディケイ 2 に切り替わるレベルです (0〜15、15 は最大レベルで、ディケイ 1 がなくなります)。',
  ]),
  decay2_rate: entry('D2R — Decay 2 rate', [
    'How fast the level keeps falling from D1L while the key is held, 0 to 31. **0** holds the level: the TX81Z\'s way of a sustain.',
  ], 'D2R — ディケイ 2 レート', [
    '鍵を押している間、D1L からさらにレベルが下がる速さです (0〜31)。**0** ではレベルを保ちます (TX81Z のサステイン)。',
  ]),
  release_rate: entry('RR — Release rate', [
    'How fast the sound dies away after the key is released, 1 to 15 (15 = at once).',
  ], 'RR — リリースレート', [
    '鍵を離した後に音が消えていく速さです (1〜15、15 ですぐに消えます)。',
  ]),
  eg_shift: entry('EG Shift — Envelope shift', [
    'Narrows the envelope to the top of its range: **48dB**, **24dB** or **12dB** instead of the full range (Off).',
    'On a modulator, a shifted envelope changes the tone only a little over the note, which keeps some modulation all the time.',
  ], 'EG Shift — エンベロープシフト', [
    'エンベロープの変化幅を上側の **48dB**・**24dB**・**12dB** に狭めます (Off で全範囲)。',
    'モジュレータに使うと、音の間ずっと一定の変調が残り、音色の変化がゆるやかになります。',
  ]),
  rate_scaling: entry('RS — Key rate scaling', [
    'Makes the envelope faster for higher notes, 0 (off) to 3 (most), as real instruments sound shorter in their upper range.',
  ], 'RS — キーレートスケーリング', [
    '高い音ほどエンベロープを速くします (0 でなし、3 で最大)。実際の楽器が高音域で短く響くのと同じです。',
  ]),
  level_scaling: entry('LS — Key level scaling', [
    'Lowers the operator\'s level for higher notes, 0 (off) to 99 (most).',
    'On a modulator it keeps high notes from getting too bright.',
  ], 'LS — キーレベルスケーリング', [
    '高い音ほどオペレータのレベルを下げます (0 でなし、99 で最大)。',
    'モジュレータに使うと、高音が明るくなりすぎるのを防げます。',
  ]),
  eg_bias_sensitivity: entry('EBS — EG bias sensitivity', [
    'How much the breath controller\'s EG bias lowers this operator, 0 (not at all) to 7 (most). With BC EG Bias set, blowing harder opens the operator up.',
  ], 'EBS — EG バイアス感度', [
    'ブレスコントローラの EG バイアスがこのオペレータのレベルをどれだけ下げるかです (0 で影響なし、7 で最大)。BC EG Bias と組み合わせると、強く吹くほどオペレータが開きます。',
  ]),
  amplitude_mod_enable: entry('AME — Amplitude modulation enable', [
    'Lets the LFO\'s amplitude modulation (LFO Amp Depth and Sens) reach this operator.',
    'On a carrier it gives tremolo; on a modulator a wah-like change of tone.',
  ], 'AME — 振幅変調イネーブル', [
    'LFO の振幅変調 (LFO Amp Depth と Sens) をこのオペレータにかけます。',
    'キャリアではトレモロ、モジュレータではワウのような音色変化になります。',
  ]),
};
