import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  report: string | null;
}

// A render error replaces the whole page by its report until the page is
// reloaded; nothing is sent to the plug-in.
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { report: null };

  static getDerivedStateFromError(): Partial<State> {
    return {};
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    const report = `${error?.message ?? String(error)}\n\n${error?.stack ?? ''}\n\n--- component stack ---\n${info.componentStack ?? ''}`;
    console.error('Tarnwick UI error\n' + report);
    this.setState({ report });
  }

  render(): ReactNode {
    if (this.state.report === null) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed', inset: 0, background: '#1a0000', color: '#ff9b9b', font: '12px monospace',
          overflow: 'auto', padding: 16, whiteSpace: 'pre-wrap', zIndex: 10000,
        }}
      >
        <div style={{ fontWeight: 'bold', color: '#ff5252', marginBottom: 8 }}>Tarnwick UI error</div>
        {this.state.report}
      </div>
    );
  }
}
