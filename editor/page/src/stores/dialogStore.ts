// The page's one message dialog: a title, a text, an optional text field and
// buttons; showDialog resolves with the pressed button's text (the field's
// text when a dialog with a field is confirmed), or null when dismissed.
import type { ReactNode } from 'react';
import { createStore } from 'zustand/vanilla';

export interface DialogButton {
  text: string;
  color?: 'primary' | 'secondary' | 'error' | 'inherit';
  variant?: 'contained' | 'outlined' | 'text';
}

export interface DialogInput {
  defaultValue?: string;
  required?: boolean;
  // An error text, or false for a plainly invalid value; anything else passes.
  validate?: (value: string) => string | boolean | null | undefined;
  label?: string;
  placeholder?: string;
  type?: string;
  helperText?: string;
}

export interface DialogOptions {
  title: string;
  content?: string | ReactNode;
  input?: DialogInput;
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

// The error a field's text gives when the dialog is confirmed, or null when
// the text may be returned.
export function dialogInputError(input: DialogInput, value: string): string | null {
  if (input.required && value.trim() === '') return 'Input is required';
  if (!input.validate) return null;
  try {
    const verdict = input.validate(value);
    if (typeof verdict === 'string' && verdict !== '') return verdict;
    return verdict === false ? 'Invalid input' : null;
  } catch {
    return 'Invalid input';
  }
}
