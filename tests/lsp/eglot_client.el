;;; eglot_client.el --- brelt --lsp through Emacs's eglot, in batch mode  -*- lexical-binding: t -*-
;; Run by eglot_test.py as
;;   emacs --batch -Q -l eglot_client.el
;; with SOURCE (a C file with an error on line ERRORLINE), SETTING (the
;; README's init.el lines, which start the server as "brelt" from PATH) in
;; the environment. M-x eglot is called as a user would; exits with status 0
;; when the diagnostics arrive with the error on its line and, after the
;; fix, the live script, the way back from it and go to definition work; 1
;; otherwise.

;; -Q loads no packages: the ones Debian installs (elpa-eglot) are
;; activated here, from their system folder.
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'flymake)

(defvar brelt-patience 20 "Seconds to wait for the server: only a guard against a hang.")

(defun brelt-fail (format &rest args)
  (princ (concat "FAIL " (apply #'format format args) "\n") #'external-debugging-output)
  (kill-emacs 1))

(defun brelt-wait (condition)
  "Waits until CONDITION gives non-nil, or the patience runs out."
  (let ((until (+ (float-time) brelt-patience)))
    (while (and (not (funcall condition)) (< (float-time) until))
      (accept-process-output nil 0.05))
    (funcall condition)))

(with-temp-buffer
  (insert (getenv "SETTING"))
  (eval-buffer))

(let* ((source (getenv "SOURCE"))
       (errorline (string-to-number (getenv "ERRORLINE")))
       (eglot-sync-connect t)
       (buffer (find-file-noselect source)))
  (with-current-buffer buffer
    (c-mode)
    ;; A folder that is no project is taken as one for the file's folder.
    (let ((project-find-functions (list (lambda (dir) (cons 'transient dir)))))
      (call-interactively #'eglot))
    (let ((server (eglot-current-server)))
      (unless server (brelt-fail "M-x eglot started no server"))
      (unless (jsonrpc-running-p server) (brelt-fail "the server is not running"))
      (flymake-start)
      (unless (brelt-wait (lambda () (flymake-diagnostics)))
        (brelt-fail "no diagnostics arrived"))
      (let ((lines (mapcar (lambda (d) (list (line-number-at-pos (flymake-diagnostic-beg d))
                                             (flymake-diagnostic-type d)))
                           (flymake-diagnostics))))
        (princ (format "diagnostics: %S\n" lines) #'external-debugging-output)
        (unless (member (list errorline 'eglot-error) lines)
          (brelt-fail "no error on line %d" errorline)))
      ;; The setting's live script: after a fix, the translation arrives in
      ;; *brelt script*.
      (goto-char (point-min))
      (forward-line (1- errorline))
      (delete-region (line-beginning-position) (line-end-position))
      (insert "  if (total) total = 2;")
      ;; What eglot's idle timer does, which never fires in batch mode.
      (eglot--signal-textDocument/didChange)
      (unless (brelt-wait (lambda ()
                            (let ((live (get-buffer "*brelt script*")))
                              (and live (with-current-buffer live
                                          (string-match-p "^  if total\n" (buffer-string)))))))
        (brelt-fail "no live script: %S"
                    (let ((live (get-buffer "*brelt script*"))) (and live (with-current-buffer live (buffer-string))))))
      ;; The setting's way back: from that script line to the source's.
      (let ((n (with-current-buffer "*brelt script*"
                 (goto-char (point-min))
                 (re-search-forward "^  if total$")
                 (line-number-at-pos))))
        (goto-char (point-min))
        (brelt-source-line n)
        (unless (= (line-number-at-pos) errorline)
          (brelt-fail "brelt-source-line %d went to line %d" n (line-number-at-pos))))
      ;; Go to definition through xref, as M-. does: from the use on the
      ;; line before the error's to the global's declaration on line 1.
      (goto-char (point-min))
      (forward-line (- errorline 2))
      (forward-char 3)
      (let* ((definitions (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)))
             (line (and definitions (xref-location-line (xref-item-location (car definitions))))))
        (unless (equal line 1) (brelt-fail "the definition is on line %S" line)))
      (eglot-shutdown server)))
  (kill-emacs 0))
