// The page's one message dialog: a title, a text and buttons; showDialog
// resolves with the pressed button's text, or null when dismissed.
import { createStore } from 'zustand/vanilla';

export interface DialogButton {
  text: string;
  color?: 'primary' | 'secondary' | 'error' | 'inherit';
  variant?: 'contained' | 'outlined' | 'text';
}

export interface DialogOptions {
  title: string;
  content?: string;
  primaryButton?: DialogButton;
  secondaryButton?: DialogButton;
  tertiaryButton?: DialogButton;
}

export interface DialogState {
  isOpen: boolean;
  options: DialogOptions | null;
  resolve: ((answer: string | null) => void) | null;
}

export const dialogStore = createStore<DialogState>(() => ({ isOpen: false, options: null, resolve: null }));

// A second dialog replaces the first, whose answer never comes.
export function showDialog(options: DialogOptions): Promise<string | null> {
  return new Promise((resolve) => {
    dialogStore.setState({ isOpen: true, options, resolve });
  });
}

export function handleClose(answer: string | null): void {
  const { resolve } = dialogStore.getState();
  dialogStore.setState({ isOpen: false, resolve: null });
  resolve?.(answer);
}
