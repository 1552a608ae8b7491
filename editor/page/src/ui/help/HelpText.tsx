// One help paragraph with its small markup drawn: bold, and mono set a little
// smaller. The spans are React text, never parsed as HTML.
import { parseHelpMarkup } from '../../i18n/helpMarkup';
import { MONO_FONT } from '../fonts';

export function HelpText({ source }: { source: string }) {
  return (
    <>
      {parseHelpMarkup(source).map((span, i) =>
        span.kind === 'bold' ? <b key={i}>{span.text}</b>
          : span.kind === 'mono' ? <span key={i} style={{ fontFamily: MONO_FONT, fontSize: '0.92em' }}>{span.text}</span>
            : <span key={i}>{span.text}</span>,
      )}
    </>
  );
}
