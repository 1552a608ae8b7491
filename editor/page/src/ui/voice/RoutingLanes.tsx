// The lanes beside the operator rows: on the left the modulations of the
// current algorithm (longest outermost) and the feedback loop around OP4,
// on the right an arrow out of every carrier.
import { ALGORITHMS } from '../../model/algorithms';
import { OPERATOR_COLORS } from '../theme';

const W = 40;
const H = 400; // four rows of 100 units; stretched to the rows' height
const rowY = (op: number) => (op - 0.5) * (H / 4);

export function ModulationLanes({ algorithm, feedbackOn }: { algorithm: number; feedbackOn: boolean }) {
  const alg = ALGORITHMS[algorithm];
  const lanes = [...alg.modulations].sort((a, b) => Math.abs(b[0] - b[1]) - Math.abs(a[0] - a[1]));
  const spacing = lanes.length > 3 ? 24 / (lanes.length - 1) : 12;
  const fbY = rowY(4);
  return (
    <svg data-testid="modulation-lanes" data-lanes={lanes.length} width={W} height="100%" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" style={{ display: 'block' }}>
      <defs>
        <marker id="lane-arrow" markerWidth="6" markerHeight="6" refX="5" refY="3" orient="auto">
          <path d="M0,0 L6,3 L0,6 z" fill="#bdbdbd" />
        </marker>
      </defs>
      {lanes.map(([m, t], i) => {
        const x = 12 + i * spacing;
        const y0 = rowY(m) - 4;
        const y1 = rowY(t) + 4;
        return (
          <path key={`${m}-${t}`} d={`M${W} ${y0} L${x} ${y0} L${x} ${y1} L${W - 1} ${y1}`} fill="none" stroke="#bdbdbd"
            strokeWidth={1.3} vectorEffect="non-scaling-stroke" markerEnd="url(#lane-arrow)" />
        );
      })}
      <path d={`M${W} ${fbY - 7} L4 ${fbY - 7} L4 ${fbY + 7} L${W - 1} ${fbY + 7}`} fill="none" stroke="#ff681c"
        strokeOpacity={feedbackOn ? 1 : 0.3} strokeDasharray="3 2" strokeWidth={1.3} vectorEffect="non-scaling-stroke"
        markerEnd={feedbackOn ? 'url(#lane-arrow)' : undefined} />
    </svg>
  );
}

export function CarrierLanes({ algorithm }: { algorithm: number }) {
  const alg = ALGORITHMS[algorithm];
  return (
    <svg data-testid="carrier-lanes" width={W} height="100%" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" style={{ display: 'block' }}>
      {alg.carriers.map((op) => (
        <g key={op}>
          <line x1={0} x2={W - 6} y1={rowY(op)} y2={rowY(op)} stroke={OPERATOR_COLORS[op - 1]} strokeWidth={2} vectorEffect="non-scaling-stroke" />
          <path d={`M${W - 8} ${rowY(op) - 5} L${W} ${rowY(op)} L${W - 8} ${rowY(op) + 5} z`} fill={OPERATOR_COLORS[op - 1]} />
        </g>
      ))}
    </svg>
  );
}
