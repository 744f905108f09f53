;;; KELM0: TAVRINK 1 version 1.0 for AutoCAD 12.
;;; The drawing's title block ("kelm"): put-kelm loads this file and calls kelm0 once.

;; A closed rectangle of width w and height h from its lower left corner p.
(defun kelm-box (p w h)
  (command "_.PLINE" p
           (list (+ (car p) w) (cadr p))
           (list (+ (car p) w) (+ (cadr p) h))
           (list (car p) (+ (cadr p) h))
           "_C"))

;; Command KELM: the 185 x 55 title block in the sheet's lower right corner.
(defun c:kelm (/ p old)
  (setq old (getvar "CMDECHO"))
  (setvar "CMDECHO" 0)
  (setq p (getpoint "\nLower right corner of the sheet: "))
  (if p
    (progn
      (setq p (list (- (car p) 185.0) (cadr p)))
      (kelm-box p 185.0 55.0)
      (kelm-box p 185.0 15.0)
      (kelm-box (list (+ (car p) 120.0) (cadr p)) 65.0 55.0)))
  (setvar "CMDECHO" old)
  (princ))

(defun kelm0 ()
  (princ "\nTAVRINK 1 version 1.0 loaded. Title block: KELM")
  (princ))
