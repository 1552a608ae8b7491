// Help for the page's sections and its Performance mixer, by key.
import { entry, type HelpEntry } from './entry';

export const PAGE_HELP: Record<string, HelpEntry> = {
  patch: entry('Single — one voice', [
    'Single mode plays one voice on every channel. The preset bar shows the loaded voice, `*` when it has been changed since it was loaded or saved, and steps through the voices of its folder.',
  ], 'Single — 1 つのボイス', [
    'Single モードではすべてのチャンネルで 1 つのボイスを演奏します。プリセットバーには読み込んだボイスが表示され、読み込みや保存の後に変更があると `*` が付きます。同じフォルダのボイスを順に切り替えられます。',
  ]),
  performance: entry('Performance — eight parts', [
    'A Performance combines up to eight voices, each with its own key range, channel, tuning and level, as the TX81Z\'s Performance memory does.',
    'The parts share the polyphony: their **max notes** together may not exceed it.',
  ], 'Performance — 8 パート', [
    'Performance は最大 8 つのボイスを、それぞれの鍵盤範囲・チャンネル・チューニング・レベルで組み合わせます。TX81Z のパフォーマンスメモリと同じです。',
    'パートは同時発音数を分け合います。各パートの**最大発音数**の合計はそれを超えられません。',
  ]),
  sysex: entry('SysEx — the hardware link', [
    'Exchanges voices, Performances and tables with a TX81Z over MIDI System Exclusive: receive dumps from the unit, send to it, and import or export `.syx` files.',
    'Choose the MIDI ports of the unit first; the unit must have its System Exclusive reception switched on.',
  ], 'SysEx — ハードウェアリンク', [
    'MIDI システムエクスクルーシブで TX81Z とボイス・パフォーマンス・テーブルをやり取りします。実機からのダンプ受信、実機への送信、`.syx` ファイルの読み込みと書き出しができます。',
    '先に実機の MIDI ポートを選んでください。実機側でシステムエクスクルーシブの受信をオンにしておく必要があります。',
  ]),
  hardwareParams: entry('Hardware Params', [
    'The voice settings that only matter when the voice is played on a TX81Z or a unit of its family (such as the foot controller\'s and the breath controller\'s ranges). They are kept with the voice and sent with it.',
  ], 'Hardware Params — ハードウェア用パラメータ', [
    'TX81Z やその系列の実機でボイスを鳴らすときに意味を持つ設定です (フットコントローラやブレスコントローラの幅など)。ボイスと一緒に保存され、送信されます。',
  ]),
  masterTune: entry('MASTER TUNE — global tuning (−64 … +63)', [
    'Shifts the pitch of everything the plug-in plays. 0 = A440, one step = 1/64 semitone, ±64 ≈ ±1 semitone.',
    'Turn the wheel over the value for 3 steps a notch; double-click it to return to `0`.',
  ], 'MASTER TUNE — 全体のチューニング (−64 … +63)', [
    'プラグインが鳴らすすべての音の高さをずらします。0 = A440、1 ステップ = 1/64 半音、±64 ≈ ±1 半音。',
    '値の上でホイールを回すと 1 ノッチで 3 ステップ動きます。ダブルクリックで `0` に戻ります。',
  ]),
  polyphony: entry('Polyphony', [
    'How many notes can sound at once: **8**, **16**, **24** or **32**. The TX81Z has 8; more notes cost more processing.',
    'When every voice is busy, the oldest note makes room for the new one.',
  ], 'Polyphony — 同時発音数', [
    '同時に鳴らせる音の数です: **8**・**16**・**24**・**32**。TX81Z は 8 音です。多いほど処理の負荷が増えます。',
    'すべての発音が使われているときは、最も古い音が新しい音に譲ります。',
  ]),
  hintLanguage: entry('Language', [
    'The language of the page\'s texts and of these explanations: English or Japanese. The choice is kept for the next time the editor opens.',
  ], '言語', [
    'ページの表示とこの説明の言語 (英語または日本語) です。選んだ言語は次にエディタを開いたときも使われます。',
  ]),
  opFreq: entry('Operator frequency', [
    'The frequency of the operator as it sounds: the ratio to the played note (such as `1.00` or `3.46`), or the frequency in Hz when the operator is fixed.',
    'It follows Coarse, Fine, Fixed and Fixed Range; Detune adds its few cents on top.',
  ], 'オペレータの周波数', [
    '実際に鳴るオペレータの周波数です。弾いた音に対する比率 (`1.00` や `3.46` など)、または固定周波数のときは Hz で示します。',
    'Coarse・Fine・Fixed・Fixed Range に従い、Detune の数セントがさらに加わります。',
  ]),
  opEnvelope: entry('Operator envelope', [
    'The shape of the operator\'s level over a note: attack (AR) up to full level, Decay 1 (D1R) down to D1L, Decay 2 (D2R) while the key is held, and release (RR) after it is let go.',
    'The diagram draws the envelope with the current values; on a modulator it is the change of the tone over the note.',
  ], 'オペレータのエンベロープ', [
    '1 音の間のオペレータのレベルの形です: アタック (AR) で最大まで上がり、ディケイ 1 (D1R) で D1L まで下がり、鍵を押している間はディケイ 2 (D2R)、離した後はリリース (RR)。',
    '図は現在の値でエンベロープを描きます。モジュレータでは音の間の音色の変化を表します。',
  ]),
  perfVoice: entry('Part voice', [
    'The voice the part plays. Choose one from the library, take the Single voice, or edit the part\'s voice in Single mode; `*` marks a voice changed within the Performance.',
  ], 'パートのボイス', [
    'パートが演奏するボイスです。ライブラリから選ぶか、Single のボイスを取り込むか、Single モードで編集します。Performance の中で変更されたボイスには `*` が付きます。',
  ]),
  perfVoices: entry('Max notes', [
    'How many notes this part may play at once, 0 to 8 and up to the polyphony. A part with **0** is silent.',
    'The sum over all parts may not exceed the polyphony; the number turns red when it does.',
  ], '最大発音数', [
    'このパートが同時に鳴らせる音の数です (0〜8、同時発音数まで)。**0** のパートは鳴りません。',
    '全パートの合計は同時発音数を超えられません。超えると数字が赤くなります。',
  ]),
  perfKeyLow: entry('Key Lo — lowest note', [
    'The lowest note the part plays. Together with Key Hi it splits or layers the keyboard between parts.',
  ], 'Key Lo — 最低音', [
    'パートが演奏する最も低い音です。Key Hi と合わせて、鍵盤をパートごとに分けたり重ねたりします。',
  ]),
  perfKeyHigh: entry('Key Hi — highest note', [
    'The highest note the part plays. A Key Hi below Key Lo leaves the part silent.',
  ], 'Key Hi — 最高音', [
    'パートが演奏する最も高い音です。Key Hi が Key Lo より低いとパートは鳴りません。',
  ]),
  perfDetune: entry('Detune', [
    'Detunes the whole part slightly, -7 … +7. Two parts with the same voice and opposite detune make a thick unison.',
  ], 'デチューン', [
    'パート全体の音程をわずかにずらします (-7 … +7)。同じボイスの 2 パートを逆方向にずらすと厚いユニゾンになります。',
  ]),
  perfShift: entry('Note shift', [
    'Transposes the part in semitones, -24 … +24.',
  ], 'ノートシフト', [
    'パートを半音単位で移調します (-24 … +24)。',
  ]),
  perfPan: entry('Pan', [
    'The part\'s place in the stereo image, from **L100** through **C** to **R100**. Double-click for the centre.',
  ], 'パン', [
    'ステレオの中でのパートの位置です。**L100** から **C** を経て **R100** まで。ダブルクリックで中央に戻ります。',
  ]),
  perfVolume: entry('Volume', [
    'The part\'s level, 0 to 99. Double-click for 99.',
  ], 'ボリューム', [
    'パートの音量です (0〜99)。ダブルクリックで 99 に戻ります。',
  ]),
  perfLfo: entry('LFO select', [
    'Which LFO the part\'s voice uses. The TX81Z has two LFOs for all parts: **LFO 1** and **LFO 2** are shared, **Vib** is a plain vibrato, **Off** none; **Own** gives the part its voice\'s own LFO.',
  ], 'LFO セレクト', [
    'パートのボイスがどの LFO を使うかです。TX81Z の LFO は全パートで 2 つです: **LFO 1** と **LFO 2** は共有、**Vib** は単純なビブラート、**Off** はなし。**Own** ではボイス自身の LFO を使います。',
  ]),
  perfRcvCh: entry('Receive channel', [
    'The MIDI channel the part listens to, 1 to 16, or **OMNI** for all. Only used with the routing set to **Multi**; with **All** every part plays from every channel.',
  ], '受信チャンネル', [
    'パートが受信する MIDI チャンネルです (1〜16、**OMNI** で全チャンネル)。ルーティングが **Multi** のときだけ使われ、**All** ではすべてのパートがすべてのチャンネルで鳴ります。',
  ]),
  perfMicroTune: entry('Micro tune', [
    'On: the part plays in the Performance\'s micro tuning (an octave or a full-keyboard table, or one of the preset temperaments). Off: equal temperament.',
  ], 'マイクロチューン', [
    'オン: パートは Performance のマイクロチューニング (オクターブ表、全鍵盤表、またはプリセットの音律) で鳴ります。オフ: 平均律。',
  ]),
};
