// An algorithm drawn as boxes and lines: carriers at the bottom, each
// modulator above what it modulates, the feedback loop on OP4. All eight
// share one scale.
import { ALGORITHMS, algorithmLayout, diagramExtent } from '../../model/algorithms';
import { OPERATOR_COLORS } from '../theme';
import { textClass, textSize } from '../typeScale';
import { useViewport } from '../hooks';

const BOX = 18;
const GAP = 14;
const EXTENT = diagramExtent();

// The room a caption takes: a readout such as "1.23kHz".
const CAPTION_CHARS = 7;
const MONO_ADVANCE = 0.62; // em per character of the mono face

export interface AlgorithmDiagramProps {
  algorithm: number; // 0..7
  scale?: number;
  captions?: string[]; // per operator 1..4, shown at 55% size and above
}

export function AlgorithmDiagram({ algorithm, scale = 1, captions }: AlgorithmDiagramProps) {
  const captionPx = useViewport((s) => textSize('mark', s.fontScale));
  const alg = ALGORITHMS[Math.min(7, Math.max(0, algorithm))];
  const boxes = algorithmLayout(alg);
  const showCaptions = !!captions && scale >= 0.55;
  // Texts keep the size of the page's marks on the screen however large the
  // diagram is drawn. A caption stands left of its box, where no line runs
  // (lines leave and enter boxes at their centres and jog half-way between
  // rows), so each column is as wide as a caption and a box.
  const captionFont = captionPx / scale;
  const captionW = showCaptions ? CAPTION_CHARS * MONO_ADVANCE * captionFont + 4 : 0;
  const pitchX = captionW + BOX + GAP;
  const pitchY = BOX + GAP;
  const width = EXTENT.cols * pitchX - GAP + 12;
  const height = EXTENT.rows * pitchY - GAP + 8;
  const usedCols = Math.max(...boxes.map((b) => b.col)) + 1;
  const offsetX = ((EXTENT.cols - usedCols) * pitchX) / 2 + captionW;
  const at = (op: number) => {
    const b = boxes[op - 1];
    return { x: offsetX + b.col * pitchX, y: height - 8 - (b.row + 1) * pitchY + GAP };
  };
  return (
    <svg width={width * scale} height={height * scale} viewBox={`0 0 ${width} ${height}`} style={{ display: 'block' }}>
      {alg.modulations.map(([m, t]) => {
        const a = at(m);
        const b = at(t);
        const x0 = a.x + BOX / 2;
        const y0 = a.y + BOX;
        const x1 = b.x + BOX / 2;
        const y1 = b.y;
        const mid = (y0 + y1) / 2;
        const d = x0 === x1 ? `M${x0} ${y0} L${x1} ${y1}` : `M${x0} ${y0} L${x0} ${mid} L${x1} ${mid} L${x1} ${y1}`;
        return <path key={`${m}-${t}`} d={d} stroke="#9e9e9e" strokeWidth={1.3} fill="none" />;
      })}
      {(() => {
        const f = at(4);
        const right = f.x + BOX;
        const cy = f.y + BOX / 2;
        return (
          <path d={`M${right} ${cy} L${right + 8} ${cy} L${right + 8} ${f.y - 4} L${f.x + BOX / 2} ${f.y - 4} L${f.x + BOX / 2} ${f.y}`}
            stroke="#9e9e9e" strokeWidth={1.1} fill="none" />
        );
      })()}
      {alg.carriers.map((op) => {
        const c = at(op);
        return <line key={op} x1={c.x + BOX / 2} x2={c.x + BOX / 2} y1={c.y + BOX} y2={c.y + BOX + 6} stroke="#e0e0e0" strokeWidth={1.3} />;
      })}
      {boxes.map((b) => {
        const p = at(b.op);
        return (
          <g key={b.op}>
            {showCaptions && (
              <text x={p.x - 4} y={p.y + BOX / 2} textAnchor="end" dominantBaseline="central" className={textClass('mark')}
                style={{ fontSize: captionFont }} fill="#c8c8c8">{captions![b.op - 1]}</text>
            )}
            <rect x={p.x} y={p.y} width={BOX} height={BOX} rx={3} fill={OPERATOR_COLORS[b.op - 1]} />
            <text x={p.x + BOX / 2} y={p.y + BOX / 2} textAnchor="middle" dominantBaseline="central" className={textClass('mark')}
              style={{ fontSize: captionFont, fontWeight: 700 }} fill="#111">{b.op}</text>
          </g>
        );
      })}
    </svg>
  );
}
